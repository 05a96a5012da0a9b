/*
 * Draws the sheets as text into a cairo PDF surface, which passes its output to the file
 * descriptor through a callback. loadFont supplies the typeface, drawPages sets each line at a
 * fixed baseline, and writeToSink notes the errno of a failed write in a Sink shared with
 * renderPrintoutPdf. The result is decided only after the surface is finished, because output can
 * still be written then.
 */
#include "platform/devices/pdf/render.hpp"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include <unistd.h>

#include <cerrno>
#include FT_FREETYPE_H

#include "platform/cp437.hpp"

namespace kal::platform {
namespace {

constexpr double kPageWidth = 595.2756;  // A4 in points
constexpr double kPageHeight = 841.8898;
constexpr double kFontSize = 10;
constexpr double kLeading = 12;
constexpr double kAdvance = 6.0205;  // DejaVu Sans Mono at 10 pt
// 80 columns take 481.64 points, which leaves about 56.8 on either side.
constexpr double kLeft = (kPageWidth - kPrintoutColumns * kAdvance) / 2;
constexpr double kFirstBaseline = 46;

FT_Library freeType() {
    // Initialised once; a failure is kept as null, so later calls also find no library.
    static FT_Library library = [] {
        FT_Library made = nullptr;
        if (FT_Init_FreeType(&made) != 0) made = nullptr;
        return made;
    }();
    return library;
}

void releaseFace(void* face) {
    FT_Done_Face(static_cast<FT_Face>(face));
}

// The font as a cairo face that owns its FreeType face; nullptr when missing.
cairo_font_face_t* loadFont(const std::string& path) {
    static cairo_user_data_key_t owner;
    FT_Face face = nullptr;
    if (!freeType() || FT_New_Face(freeType(), path.c_str(), 0, &face) != 0) return nullptr;
    cairo_font_face_t* font = cairo_ft_font_face_create_for_ft_face(face, 0);
    // cairo may hold the font longer than the caller, so the FreeType face is released by cairo
    // with the font. When the callback cannot be attached, both are released here by hand.
    if (cairo_font_face_set_user_data(font, &owner, face, releaseFace) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(font);
        FT_Done_Face(face);
        return nullptr;
    }
    return font;
}

struct Sink {
    int fd;
    int error = 0;
};

cairo_status_t writeToSink(void* closure, const unsigned char* data, unsigned int length) {
    auto* sink = static_cast<Sink*>(closure);
    while (length > 0) {
        ssize_t n = write(sink->fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so EIO stands in and the loop cannot spin.
            sink->error = n < 0 ? errno : EIO;
            return CAIRO_STATUS_WRITE_ERROR;
        }
        data += n;
        length -= static_cast<unsigned int>(n);
    }
    return CAIRO_STATUS_SUCCESS;
}

std::string unicodeLine(std::string_view cp437) {
    auto end = cp437.find_last_not_of(' ');
    std::string out;
    if (end == std::string_view::npos) return out;
    for (char c : cp437.substr(0, end + 1))
        appendUtf8(out, cp437ToUnicode(static_cast<std::uint8_t>(c)));
    return out;
}

void drawPages(cairo_t* cr, const std::vector<PrintoutPage>& pages) {
    for (const auto& page : pages) {
        for (std::size_t i = 0; i < page.size(); ++i) {
            std::string text = unicodeLine(page[i]);
            // A blank line draws nothing, but i still counts it, so the next text keeps its place.
            if (text.empty()) continue;
            cairo_move_to(cr, kLeft, kFirstBaseline + kLeading * static_cast<double>(i));
            cairo_show_text(cr, text.c_str());
        }
        cairo_show_page(cr);
    }
}

}  // namespace

PdfOutcome renderPrintoutPdf(const std::vector<PrintoutPage>& pages, int fd,
                             const PdfSettings& settings) {
    cairo_font_face_t* font = loadFont(settings.fontPath);
    if (!font) return {PdfResult::FontMissing, ENOENT};
    Sink sink{fd};
    cairo_surface_t* surface =
        cairo_pdf_surface_create_for_stream(writeToSink, &sink, kPageWidth, kPageHeight);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, "KALVIREN Ausdruck");
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "KALVIREN V2.4");
    if (!settings.creationDate.empty())
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE,
                                       settings.creationDate.c_str());
    cairo_t* cr = cairo_create(surface);
    cairo_set_font_face(cr, font);
    cairo_set_font_size(cr, kFontSize);
    cairo_set_source_rgb(cr, 0, 0, 0);
    drawPages(cr, pages);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    cairo_font_face_destroy(font);
    // The sink comes first: a failed write also puts the surface in error, and only the sink knows
    // the errno.
    if (sink.error != 0) return {PdfResult::WriteFailed, sink.error};
    if (status != CAIRO_STATUS_SUCCESS) return {PdfResult::RenderFailed, 0};
    return {};
}

}  // namespace kal::platform
