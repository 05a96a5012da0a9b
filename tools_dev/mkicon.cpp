// Build step: turns the window icon's PNG (rendered from packaging/kalviren.svg)
// into a C++ array of straight-alpha ARGB pixels that the window hands to SDL.
//
//   mkicon ICON.png OUTPUT.inc
#include <cairo.h>

#include <cstdio>
#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: mkicon ICON.png OUTPUT.inc\n";
        return 2;
    }
    cairo_surface_t* image = cairo_image_surface_create_from_png(argv[1]);
    int size = cairo_image_surface_get_width(image);
    // A failed load still yields a surface, one with an error status, which is destroyed like a
    // good one. A PNG without alpha is loaded in another format and refused.
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS ||
        cairo_image_surface_get_format(image) != CAIRO_FORMAT_ARGB32 ||
        cairo_image_surface_get_height(image) != size) {
        std::cerr << "mkicon: " << argv[1] << " is no square ARGB picture\n";
        cairo_surface_destroy(image);
        return 1;
    }
    cairo_surface_flush(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    int stride = cairo_image_surface_get_stride(image);
    std::ofstream out(argv[2]);
    out << "// Written by mkicon from the icon drawing.\n"
        << "constexpr int kWindowIconSize = " << size << ";\n"
        << "const std::uint32_t kWindowIcon[" << size * size << "] = {\n";
    for (int y = 0; y < size; ++y) {
        // Rows lie stride bytes apart, which may exceed size * 4. Each pixel is one native-endian
        // word with alpha on top, so the shifts hold on either byte order.
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        for (int x = 0; x < size; ++x) {
            // cairo keeps the colours multiplied by alpha; SDL wants them plain.
            std::uint32_t p = row[x], a = p >> 24;
            // Divides by alpha with rounding: c = 64 at a = 128 gives (16320 + 64) / 128 = 128.
            // Alpha 0 yields 0 instead of dividing by zero, and the minimum caps a colour larger
            // than its alpha.
            auto plain = [&](int shift) {
                std::uint32_t c = (p >> shift) & 0xFF;
                return a == 0 ? 0 : std::min<std::uint32_t>(255, (c * 255 + a / 2) / a);
            };
            char text[16];
            std::snprintf(text, sizeof text, "0x%08X,",
                          (a << 24) | (plain(16) << 16) | (plain(8) << 8) | plain(0));
            out << text << ((x % 8 == 7) ? "\n" : " ");
        }
    }
    out << "};\n";
    cairo_surface_destroy(image);
    // Closing flushes the buffer, so the test below catches late write errors as well as a failed
    // open.
    out.close();
    if (!out) {
        std::cerr << "mkicon: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
