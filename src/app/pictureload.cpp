/*
 * Loads a picture file into a dib in four steps: probe its size, ask before decoding a large
 * picture, decode it while showing progress that can be cancelled, and report message 5 when
 * probing or decoding fails. `out` is emptied first, so any false return leaves it empty. Only the
 * given services are used, so any document stays untouched.
 */
#include "app/pictureload.h"

#include "acquire/decode.h"
#include "acquire/rasterio.h"
#include "model/services.h"
#include "model/text.h"
#include "translate/translations.h"

namespace pm {

namespace {

// Replaces only the first occurrence of `mark`; a text without the mark comes back unchanged.
std::u16string replaced(std::u16string text, std::u16string_view mark, const std::string& by) {
    if (const std::size_t at = text.find(mark); at != std::u16string::npos)
        text.replace(at, mark.size(), fromUtf8(by));
    return text;
}

} // namespace

bool loadPictureFile(const std::string& fileName, dib& out, MessageService& messages,
                     ProgressService& progress, Translator& translator) {
    out = dib{};
    auto refuse = [&] {
        messages.show(translator.GetMessageText(5), u"", MsgIcon::None);
        return false;
    };
    PictureInfo info;
    if (probePicture(fileName, info) != DecodeStatus::Ok)
        return refuse();
    if (info.pixels() > kLargePicturePixels) {
        std::u16string question =
            translator.TranslateText(u"%1 × %2 Pixel, %3 MB Arbeitsspeicher. Öffnen?");
        question = replaced(question, u"%1", std::to_string(info.width));
        question = replaced(question, u"%2", std::to_string(info.height));
        // Rounded to the nearest MB: 1,499,999 bytes gives 1 and 1,500,000 gives 2.
        question = replaced(question, u"%3", std::to_string((info.bytes() + 500000) / 1000000));
        if (!messages.askYesNo(question, u""))
            return false;
    }
    DecodeOptions options;
    options.maxPixels = kMaxDibPixels;
    // The decoder receives whatever progress.step returns, which is how a cancel in the progress
    // display reaches it.
    options.progress = [&progress](double done) { return progress.step(done); };
    progress.begin(u"Das Bild wird geladen...", true);
    const DecodeStatus s = decodePicture(fileName, out, options);
    progress.end();
    // A cancel ends silently, without message 5.
    if (s == DecodeStatus::Cancelled)
        return false;
    if (s != DecodeStatus::Ok)
        return refuse();
    return true;
}

} // namespace pm
