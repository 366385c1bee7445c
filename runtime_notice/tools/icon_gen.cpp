// Writes the program's icon as a Windows .ico file for windres: one 32 x 32 image, 8 bits a
// pixel with its 256-colour palette and the transparency mask.
#include "iconart.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

void put16(std::vector<std::uint8_t> &out, unsigned v)
{
    out.push_back(v & 0xff);
    out.push_back((v >> 8) & 0xff);
}

void put32(std::vector<std::uint8_t> &out, std::uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.ico\n", argv[0]);
        return 2;
    }
    const qorb::IconArt art = qorb::drawIcon();
    constexpr int n = qorb::kIconSize;
    constexpr int maskStride = 4;  // 32 one-bit pixels, already a multiple of 4 bytes
    constexpr std::uint32_t headerSize = 40;
    constexpr std::uint32_t imageSize = headerSize + 256 * 4 + n * n + n * maskStride;

    std::vector<std::uint8_t> out;
    // ICONDIR and its one entry; a colour count of 0 means 256 or more.
    put16(out, 0);
    put16(out, 1);
    put16(out, 1);
    out.push_back(n);
    out.push_back(n);
    out.push_back(0);
    out.push_back(0);
    put16(out, 1);
    put16(out, 8);
    put32(out, imageSize);
    put32(out, 6 + 16);

    // BITMAPINFOHEADER: the height counts the colour image and the mask together.
    put32(out, headerSize);
    put32(out, n);
    put32(out, 2 * n);
    put16(out, 1);
    put16(out, 8);
    put32(out, 0);
    put32(out, n * n + n * maskStride);
    put32(out, 0);
    put32(out, 0);
    put32(out, 256);
    put32(out, 0);
    for (std::uint32_t rgb : art.palette)
        put32(out, rgb);  // 0x00RRGGBB is the little-endian blue, green, red, 0 of a RGBQUAD

    // Bitmaps are stored bottom row first.
    for (int row = n - 1; row >= 0; --row)
        for (int column = 0; column < n; ++column)
            out.push_back(art.index[row][column]);
    for (int row = n - 1; row >= 0; --row) {
        for (int byte = 0; byte < maskStride; ++byte) {
            std::uint8_t bits = 0;
            for (int bit = 0; bit < 8; ++bit)
                if (art.transparent[row][byte * 8 + bit])
                    bits |= 0x80 >> bit;
            out.push_back(bits);
        }
    }

    std::FILE *file = std::fopen(argv[1], "wb");
    if (!file || std::fwrite(out.data(), 1, out.size(), file) != out.size() || std::fclose(file) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
