#pragma once
// Pictures built into the program (generated from the files under resources/).
#include <cstdint>
#include <span>

namespace pn {

inline constexpr int kTitleArtResource = 102;
inline constexpr int kCardArtResource = 103;
inline constexpr int kAnimationResource = 104;

// The bytes of a resource; empty when the program has none of that id.
std::span<const uint8_t> embedded_resource(int id);

}  // namespace pn
