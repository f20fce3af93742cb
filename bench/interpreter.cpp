// Event-script interpreter throughput on a synthetic script of expression
// arithmetic and jumps, run from the cartridge image like the game's scripts.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/event_script.h"
#include "engine/expressions.h"
#include "engine/runners.h"
#include "machine/machine_core.h"
#include "support/guest_builder.h"
#include "support/script_writer.h"

namespace {

using namespace pn;

constexpr uint32_t kScript = 0x08100000;
constexpr uint32_t kIncrement = 0x08101000;  // halfword 1 += 1
constexpr uint32_t kArithmetic = 0x08101010;  // byte 2 := (halfword 1 - 5) + (byte 3 AND 7)
constexpr uint32_t kCondition = 0x08101030;  // halfword 1 < 200

struct Fixture {
    test::RomBuilder rom;
    std::unique_ptr<MachineCore> core;
    uint64_t steps_per_frame = 0;

    Fixture() {
        // The End operator sits on the last operand, so this expression takes two halfwords.
        rom.put16(kIncrement, expression_word(kOperandHalfwordVariable, kOpAddTo, 1))
            .put16(kIncrement + 2, expression_word(kOperandImmediate9, kOpEnd, 1));
        // The second word opens a group and the End on the operand 5 closes it. The zero with Add
        // then joins on the masked byte. With halfword 1 = 10 and byte 3 = 13, the result is (10 -
        // 5) + (13 AND 7) = 10.
        const uint16_t arithmetic[] = {
            expression_word(kOperandByteVariable, kOpStore, 2),  expression_word(kOperandZero, kOpGroup, 0),
            expression_word(kOperandHalfwordVariable, kOpSubtract, 1), expression_word(kOperandImmediate9, kOpEnd, 5),
            expression_word(kOperandZero, kOpAdd, 0),            expression_word(kOperandByteVariable, kOpAnd, 3),
            expression_word(kOperandImmediate9, kOpEnd, 7),
        };
        // The bound must match the length of the array above. Seven halfwords end at 0x0810101D,
        // below the condition at 0x08101030.
        for (uint32_t i = 0; i < 7; ++i) rom.put16(kArithmetic + 2 * i, arithmetic[i]);
        rom.put16(kCondition, expression_word(kOperandHalfwordVariable, kOpLess, 1))
            .put16(kCondition + 2, expression_word(kOperandImmediate9, kOpEnd, 200));

        test::ScriptWriter s(kScript);
        // Taken before anything is written, so both jumps below lead back to the first
        // instruction.
        const uint32_t loop = s.here();
        s.op(35).u32(kIncrement).op(35).u32(kArithmetic).op(34).u32(kCondition).u32(loop);
        s.op(46).u16(1).u16(0).op(5).op(12).u32(loop);
        s.write_to(rom);

        core = test::make_core();
        // The image is handed over after the script and its expressions have been written into it.
        core->reset_memory(rom.bytes().data(), rom.bytes().size());
        init_script_runner(core->event_runner, *core, nullptr, 0);
        test::start_event_script(*core, kScript);
        frame();  // the first frame starts without the closing jump
        // Counted here, outside the timed loop, and after one complete frame, so the figure fits
        // the frames that the benchmark repeats.
        steps_per_frame = counted_frame();
    }

    bool frame() { return run_event_script(*core, core->event_runner, 4096); }

    // One frame stepped by hand, counting the steps to the yield.
    uint64_t counted_frame() {
        // A flag left set by the frame before would end the count at the first step.
        core->write8(kYieldFlag, 0);
        for (uint64_t n = 1; n <= 4096; ++n) {
            // Opcode and script position are read from guest memory again for each step, since the
            // step before has moved them on.
            step_event_script(*core, core->event_runner, core->read8(kScriptOpcode), core->read32(kScriptPc));
            // A yield request counts only while the no-yield flag is clear. The yielding step is
            // included, as n starts at 1.
            if (core->read8(kYieldFlag) && !core->read8(kNoYieldFlag)) return n;
        }
        // Zero stands for a script that did not yield within 4096 steps, and BM_EventScriptSteps
        // refuses to run on it.
        return 0;
    }
};

void BM_EventScriptSteps(benchmark::State& state) {
    Fixture f;
    if (f.steps_per_frame == 0 || f.core->event_runner.error != 0) {
        state.SkipWithError("script did not yield");
        return;
    }
    for (auto _ : state) {
        if (!f.frame()) {
            state.SkipWithError("runner failed");
            return;
        }
    }
    // Items are script steps: 1000 frames of 600 steps would count as 600,000.
    state.SetItemsProcessed(int64_t(state.iterations() * f.steps_per_frame));
    state.counters["steps_per_frame"] = double(f.steps_per_frame);
}
BENCHMARK(BM_EventScriptSteps);

void BM_ArithmeticExpression(benchmark::State& state) {
    Fixture f;
    int32_t value = 0;
    for (auto _ : state) {
        // The result is stored in byte 2, which the expression does not read, so the stored value
        // does not feed the next pass.
        evaluate_expression(*f.core, kArithmetic, true, value);
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ArithmeticExpression);

}  // namespace
