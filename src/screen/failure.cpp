/*
 * Turns an error number into a German message, shows it in the notice box and raises ioErrorFlag.
 * Callers with a text of their own enter at handleFailureText and skip the number lookup. The flag
 * is not cleared here: a caller that has finished with the failure sets it back to 0, as
 * deleteResultFile does.
 */
#include "screen/failure.hpp"

#include <map>

#include "platform/cp437.hpp"
#include "screen/frames.hpp"
#include "screen/globals.hpp"

namespace kal {

using namespace kal::literals;

std::string failureText(int number) {
    // Built once, on the first call; later calls only search it.
    static const std::map<int, std::string> messages = {
        {25, " Sie haben ein Druckerproblem   -- Taste drücken -- "_cp},
        {27, " Sie haben ein Druckerproblem   -- Taste drücken -- "_cp},
        {57, " Fehler beim Zugriff auf das Gerät   -- Taste drücken -- "_cp},
        {58, " Der Dateiname wurde 2 mal vergeben   -- Taste drücken  --"_cp},
        {61, " Es ist nicht genug Speicherplatz vorhanden   -- Taste drücken -- "_cp},
        {67, " Falscher Name oder zu viele Namen im Verzeichnis   -- Taste drücken -- "_cp},
        {68, " Diese Schnittstelle ist nicht verfügbar   -- Taste drücken -- "_cp},
        {70, " Die Diskette ist schreibgeschützt   -- Taste drücken -- "_cp},
        {71, " Diskettenfehler   -- Taste drücken -- "_cp},
        {72, " Spur oder Sektor defekt   -- Taste drücken -- "_cp},
        {75, " Die Datei ist gegen Zugriff gesperrt   -- Taste drücken -- "_cp},
        {76, " Ungültiger Suchpfad   -- Taste drücken -- "_cp},
    };
    auto it = messages.find(number);
    if (it != messages.end()) return it->second;
    // Number 53, which has no entry, gives "Fehler Nr.  53  ist aufgetreten". Only the last
    // literal needs _cp, because the others are plain ASCII.
    return " Fehler Nr.  " + std::to_string(number) + "  ist aufgetreten   -- Taste drücken -- "_cp;
}

void handleFailure(int number) {
    handleFailureText(failureText(number));
}

void handleFailureText(const std::string& text) {
    screenState().noticeText = text;
    showNotice(screenState().noticeText, palette().palWhite, palette().palRed);
    screenState().ioErrorFlag = 1;
}

}  // namespace kal
