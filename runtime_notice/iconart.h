#pragma once
// The program's icon, drawn in code so that the Win32 icon resource and the Qt window icon are
// the same picture: a blue tile with a white tick, 32 x 32 pixels in a 256-colour palette.
#include <array>
#include <cstdint>

namespace qorb {

constexpr int kIconSize = 32;

struct IconArt {
    std::array<std::uint32_t, 256> palette{};  // 0xRRGGBB; entry 0 is black, used under the mask
    std::array<std::array<std::uint8_t, kIconSize>, kIconSize> index{};  // [row][column], top row first
    std::array<std::array<bool, kIconSize>, kIconSize> transparent{};
};

IconArt drawIcon();

}  // namespace qorb
