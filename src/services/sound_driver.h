#pragma once
// The game's sound driver: music players with their tracks, twelve mixed
// sample channels streamed to the direct-sound FIFOs and the four tone
// channels. All its state lives in guest memory where the game keeps it.
#include <cstdint>

namespace pn {

struct MachineCore;
struct ServiceRunner;

// Guest addresses of the driver's records and the cartridge tables it reads.
inline constexpr uint32_t kSoundArea = 0x3003EE0;
inline constexpr uint32_t kSoundAreaPointer = 0x3007FF0;
inline constexpr uint32_t kSoundAreaSize = 4016;
inline constexpr uint32_t kSoundIdentIdle = 0x68736D53;
inline constexpr uint32_t kSoundIdentBusy = 0x68736D54;
inline constexpr uint32_t kSoundIdentSuspend = 10;  // added while sample DMA is suspended
inline constexpr uint32_t kSoundCommandTable = 0x3004F10;
inline constexpr uint32_t kSoundToneChannels = 0x3004FA0;
inline constexpr uint32_t kSoundMemoryArea = 0x3005160;
inline constexpr uint32_t kRomCommandTable = 0x86E9BAC;
inline constexpr uint32_t kRomSamplesPerFrame = 0x86E9D1E;  // u16 per rate index
inline constexpr uint32_t kRomSamplePitch = 0x86E9C3C;
inline constexpr uint32_t kRomSampleBase = 0x86E9CF0;
inline constexpr uint32_t kRomTonePitch = 0x86E9D38;
inline constexpr uint32_t kRomToneBase = 0x86E9DBC;
inline constexpr uint32_t kRomNoiseTable = 0x86E9DD4;
inline constexpr uint32_t kRomWaveVolume = 0x86E9E10;
inline constexpr uint32_t kRomLengthTable = 0x86E9E20;
inline constexpr uint32_t kRomPlayerTable = 0x86EADEC;
inline constexpr uint32_t kRomSongTable = 0x86EAE34;
inline constexpr uint32_t kRomAreaSoundTable = 0x85A42F8;
inline constexpr uint32_t kRomMixerCode = 0x80E9F98;
inline constexpr uint32_t kMixerCodeCopy = 0x3001B48;

// The routine words' native versions (compared with bit 0 cleared).
inline constexpr uint32_t kRoutinePlayerMain = 0x80EA5B4;
inline constexpr uint32_t kRoutineTone = 0x80EB77C;
inline constexpr uint32_t kRoutineToneFrequency = 0x80EB61C;
inline constexpr uint32_t kRoutineNothing = 0x80EC0B4;

// Runner errors of the sound driver (fault kind 10).
inline constexpr uint32_t kSoundErrorBadAccess = 1;
inline constexpr uint32_t kSoundErrorRange = 2;
inline constexpr uint32_t kSoundErrorSequence = 3;
inline constexpr uint32_t kSoundErrorRoutine = 4;
inline constexpr uint32_t kSoundErrorLoop = 5;

// Area, song control and the V-blank entry.
bool init_sound_driver(MachineCore& core);
bool init_sound_driver_area(MachineCore& core, uint32_t area);
bool set_sound_rate(MachineCore& core, uint32_t mode);
bool set_sound_mode(MachineCore& core, uint32_t mode);
void suspend_sound_dma(MachineCore& core);
void resume_sound_dma(MachineCore& core);
void restart_sound_dma(MachineCore& core);
bool is_sound_driver_ready(MachineCore& core);
bool open_music_player(MachineCore& core, uint32_t player, uint32_t tracks, uint32_t track_count);
bool start_song(MachineCore& core, uint32_t player, uint32_t header);
bool stop_music_player(MachineCore& core, uint32_t player);
void continue_music_player(MachineCore& core, uint32_t player);
// Modes: 0 start, 1 start unless playing, 2 start or continue, 3 stop if it
// is the song playing, 4 continue if it is.
bool play_song(MachineCore& core, uint32_t song, uint32_t mode);
bool stop_or_resume_all_music(MachineCore& core, bool resume);
// Kinds: 0 fade out then stop, 1 fade out then pause, 2 fade in.
void start_music_fade(MachineCore& core, uint32_t player, uint32_t period, uint32_t kind);
void set_music_tempo(MachineCore& core, uint32_t player, uint32_t scale);
// Kinds: 0 volume, 1 pitch, 2 pan, 3 modulation depth, 4 modulation speed.
void control_music_tracks(MachineCore& core, uint32_t player, uint32_t track_mask, uint32_t value, uint32_t kind);
bool reset_music_tracks(MachineCore& core, uint32_t player);
// The actor-form routine over a 13-byte area-sound record.
bool update_area_sound(MachineCore& core, uint32_t record, bool* done);
// Called at every V-blank by the interrupt handler.
bool run_sound_driver(MachineCore& core, ServiceRunner& runner, uint32_t budget);
// The driver's ident word is in place.
bool is_sound_driver_ready(MachineCore& core);
// Starts (mode 0), continues (2) or stops if playing (3) a song.
bool play_song(MachineCore& core, uint32_t song, uint32_t mode);

// Sequencer.
bool run_music_players(MachineCore& core, ServiceRunner& runner, uint32_t budget);
bool run_music_player(MachineCore& core, ServiceRunner& runner, uint32_t player, uint32_t budget, uint32_t depth);
bool step_music_fade(MachineCore& core, uint32_t player);
bool step_music_track(MachineCore& core, ServiceRunner& runner, uint32_t player, uint32_t track, uint32_t* budget);
bool run_track_command(MachineCore& core, ServiceRunner& runner, uint32_t player, uint32_t track, uint32_t command);
void jump_track(MachineCore& core, uint32_t track);
bool run_track_memory_command(MachineCore& core, ServiceRunner& runner, uint32_t player, uint32_t track);
bool start_track_note(MachineCore& core, ServiceRunner& runner, uint32_t player, uint32_t track,
                      uint32_t length_index);
bool release_track(MachineCore& core, uint32_t track);
bool stop_track(MachineCore& core, uint32_t track);
void unlink_music_channel(MachineCore& core, uint32_t channel);
void clear_track_modulation(MachineCore& core, uint32_t track);
void update_track_volume_pitch(MachineCore& core, uint32_t track);
bool apply_track_changes(MachineCore& core, ServiceRunner& runner, uint32_t track);
void set_channel_stereo_volume(MachineCore& core, uint32_t channel, uint32_t track);
uint32_t sample_frequency_for_key(MachineCore& core, uint32_t sample_header, uint32_t key, uint32_t fine);
uint32_t psg_frequency_for_key(MachineCore& core, uint32_t tone_type, uint32_t key, uint32_t fine);

// Mixer and tone-channel output.
bool mix_sound_channel(MachineCore& core, ServiceRunner& runner, uint32_t area, uint32_t channel,
                       uint32_t buffer_offset, uint32_t sample_count);
bool init_psg_channels(MachineCore& core, uint32_t array);
void silence_psg_channel(MachineCore& core, uint32_t channel_number);
void set_psg_channel_pan(MachineCore& core, uint32_t channel);
bool update_psg_channels(MachineCore& core, ServiceRunner& runner);
// Reverb of (or silence for) the frame's part of both PCM buffers.
void apply_sound_reverb(MachineCore& core, uint32_t area, uint32_t offset, uint32_t sample_count);

// Records a runner error once (the first one is kept); answers false.
bool sound_driver_error(ServiceRunner& runner, uint32_t kind, uint32_t address);

}  // namespace pn
