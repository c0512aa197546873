#include "converter/run/message_catalog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "console/info_options.h"

namespace converter {
namespace {

// A message's English pattern and its German form. In a pattern, {n} stands for a name or a
// number, kept as it is, and {t} for a text, looked up in turn; the German form takes the holes
// in the same order.
struct Entry {
  std::string_view english;
  std::string_view german;
};

constexpr Entry kEntries[] = {
    // Where an output could not be written.
    {"no such directory", "kein solches Verzeichnis"},
    {"name too long for the file system", "Name zu lang für das Dateisystem"},
    {"a part of the path is no directory", "ein Teil des Pfades ist kein Verzeichnis"},
    {"too many symbolic links", "zu viele symbolische Links"},
    {"too many open files", "zu viele offene Dateien"},
    {"permission denied", "keine Berechtigung"},
    {"input/output error", "Ein-/Ausgabefehler"},
    {"disk full or file too large", "Platte voll oder Datei zu groß"},
    {"cannot be written (error {n})", "kann nicht geschrieben werden (Fehler {n})"},
    // Inputs.
    {"is {t}, not a picture", "ist {t}, kein Bild"},
    {"a directory", "ein Verzeichnis"},
    {"a FIFO", "ein FIFO"},
    {"a socket", "ein Socket"},
    {"a device", "ein Gerät"},
    {"no plain file", "keine gewöhnliche Datei"},
    {"1 byte, not a picture (a picture has 2000 or 4000 bytes)",
     "1 Byte, kein Bild (ein Bild hat 2000 oder 4000 Bytes)"},
    {"{n} bytes, not a picture (a picture has 2000 or 4000 bytes)",
     "{n} Bytes, kein Bild (ein Bild hat 2000 oder 4000 Bytes)"},
    {"{n} bytes, too large to be read", "{n} Bytes, zu groß zum Einlesen"},
    {"no pictures in this directory", "keine Bilder in diesem Verzeichnis"},
    {"invalid zero-length file name", "ungültiger leerer Dateiname"},
    {"cannot open '{n}' for reading: {t}", "'{n}' lässt sich nicht zum Lesen öffnen: {t}"},
    {"not a readable PNG image ({n})", "kein lesbares PNG-Bild ({n})"},
    {"not a readable JPEG image ({n})", "kein lesbares JPEG-Bild ({n})"},
    {"not a readable GIF image ({n})", "kein lesbares GIF-Bild ({n})"},
    {"not a readable WebP image ({n})", "kein lesbares WebP-Bild ({n})"},
    {"{t}, a format that Zellwandel does not read (Zellwandel --help lists those it reads)",
     "{t}, ein Format, das Zellwandel nicht liest (Zellwandel --help nennt die, die es liest)"},
    {"a BMP image", "ein BMP-Bild"},
    {"a TIFF image", "ein TIFF-Bild"},
    {"an icon (ICO)", "ein Symbol (ICO)"},
    {"a Photoshop image (PSD)", "ein Photoshop-Bild (PSD)"},
    {"a QOI image", "ein QOI-Bild"},
    {"an AVIF image", "ein AVIF-Bild"},
    {"a HEIF image", "ein HEIF-Bild"},
    {"a JPEG XL image", "ein JPEG-XL-Bild"},
    {"a JPEG 2000 image", "ein JPEG-2000-Bild"},
    {"a GIMP image (XCF)", "ein GIMP-Bild (XCF)"},
    {"a PDF document", "ein PDF-Dokument"},
    {"a PostScript document", "ein PostScript-Dokument"},
    {"an SVG image", "ein SVG-Bild"},
    {"a ZIP archive", "ein ZIP-Archiv"},
    {"an image of no pixels", "ein Bild ohne Pixel"},
    {"an image of {n} x {n} pixels, more than {n} million",
     "ein Bild von {n} x {n} Pixeln, mehr als {n} Millionen"},
    // Outputs.
    {"is the picture itself; not overwritten", "ist das Bild selbst; nicht überschrieben"},
    {"is a picture of this run; not overwritten", "ist ein Bild dieses Laufs; nicht überschrieben"},
    {"already written by another picture of this run; not overwritten",
     "schon von einem anderen Bild dieses Laufs geschrieben; nicht überschrieben"},
    {"{t} does not go to a terminal; name a file with -o",
     "{t} geht nicht auf ein Terminal; nennen Sie eine Datei mit -o"},
    {"PNG encoding failed: {n}", "PNG-Kodierung fehlgeschlagen: {n}"},
    {"GIF encoding failed: {n}", "GIF-Kodierung fehlgeschlagen: {n}"},
    // Fonts.
    {"no VGA console font of 8 x {n} pixels in {n} (install the package console-setup-linux); {t}",
     "keine VGA-Konsolenschrift von 8 x {n} Pixeln in {n} (installieren Sie das Paket "
     "console-setup-linux); {t}"},
    {"no VGA console font of 8 x {n} pixels in {n} (install the package console-setup-linux)",
     "keine VGA-Konsolenschrift von 8 x {n} Pixeln in {n} (installieren Sie das Paket "
     "console-setup-linux)"},
    {"no VGA console font of 8 x {n} pixels in {n}; {t}",
     "keine VGA-Konsolenschrift von 8 x {n} Pixeln in {n}; {t}"},
    {"no VGA console font of 8 x {n} pixels in {n}",
     "keine VGA-Konsolenschrift von 8 x {n} Pixeln in {n}"},
    {"no built-in glyphs of 8 x {n} pixels", "keine eingebauten Zeichen von 8 x {n} Pixeln"},
    {"glyphs of {n} x {n} pixels; cells take glyphs 8 pixels wide and at most 16 high",
     "Zeichen von {n} x {n} Pixeln; Zellen nehmen Zeichen von 8 Pixeln Breite und höchstens 16 "
     "Höhe"},
    {"no glyph of its own for {n}", "kein eigenes Zeichen für {n}"},
    {"not a plain file", "keine gewöhnliche Datei"},
    {"not a PSF console font", "keine PSF-Konsolenschrift"},
    {"PSF header cut short", "PSF-Kopf abgeschnitten"},
    {"PSF header inconsistent", "PSF-Kopf widersprüchlich"},
    {"PSF glyphs cut short", "PSF-Zeichen abgeschnitten"},
    {"PSF glyph height out of range", "PSF-Zeichenhöhe außerhalb des Bereichs"},
    {"PSF glyph size out of range", "PSF-Zeichengröße außerhalb des Bereichs"},
    {"too large for a console font", "zu groß für eine Konsolenschrift"},
    {"cannot be read", "nicht lesbar"},
    // The command line.
    {"{t} (see Zellwandel --help)", "{t} (siehe Zellwandel --help)"},
    {"unknown format '{n}' ({t})", "unbekanntes Format '{n}' ({t})"},
    {"unknown colour mode '{n}' (24bit, 256 or 16)",
     "unbekannter Farbmodus '{n}' (24bit, 256 oder 16)"},
    {"unknown number of rows '{n}' (25 or 50)", "unbekannte Zeilenzahl '{n}' (25 oder 50)"},
    {"size '{n}' is not a number of pixels from 1 to {n}",
     "Größe '{n}' ist keine Zahl von Pixeln von 1 bis {n}"},
    {"option {n} needs a number of pictures at a time, not '{n}'",
     "Option {n} braucht eine Zahl von Bildern zugleich, nicht '{n}'"},
    {"option {n} takes at most {n}", "Option {n} nimmt höchstens {n}"},
    {"option {n} needs a value", "Option {n} braucht einen Wert"},
    {"unknown option {n}", "unbekannte Option {n}"},
    {"the pictures come from --files0-from, not also from the command line ({n})",
     "die Bilder kommen von --files0-from, nicht auch von der Befehlszeile ({n})"},
    {"no picture given", "kein Bild angegeben"},
    {"several pictures need a directory for -o, not the file {n}",
     "mehrere Bilder brauchen ein Verzeichnis für -o, nicht die Datei {n}"},
    {"no format for {n}: give -f or use {t}",
     "kein Format für {n}: geben Sie -f an oder verwenden Sie {t}"},
    {"no output format: give -f {n} or -o NAME.EXT",
     "kein Ausgabeformat: geben Sie -f {n} oder -o NAME.EXT an"},
    {"--size scales {t} only, not {t}", "--size skaliert nur {t}, nicht {t}"},
    // What the formats make, in the messages and in the help.
    {"an ANSI art file", "eine ANSI-Kunst-Datei"},
    {"a coloured text", "ein farbiger Text"},
    {"a PNG image", "ein PNG-Bild"},
    {"a JPEG image", "ein JPEG-Bild"},
    {"a web page", "eine Webseite"},
    {"a GIF image", "ein GIF-Bild"},
    {"a picture file", "eine Bilddatei"},
    {"ANSI art", "ANSI-Kunst"},
    {"coloured text", "farbigen Text"},
    {"PNG images", "PNG-Bilder"},
    {"JPEG images", "JPEG-Bilder"},
    {"web pages", "Webseiten"},
    {"GIF images", "GIF-Bilder"},
    {"pictures", "Bilder"},
    {"ans (ANSI art with a SAUCE record)", "ans (ANSI-Kunst mit einem SAUCE-Eintrag)"},
    {"text (UTF-8 with ANSI colours, for cat)", "text (UTF-8 mit ANSI-Farben, für cat)"},
    {"gif (blinking cells moving)", "gif (blinkende Zellen bewegt)"},
    {"zkr (a picture file for the editor)", "zkr (eine Bilddatei für den Editor)"},
    {"XBin files", "XBin-Dateien"},
    {"BinaryText files", "BinaryText-Dateien"},
    {"ArtWorx files", "ArtWorx-Dateien"},
    {"PCBoard files", "PCBoard-Dateien"},
    {"TundraDraw files", "TundraDraw-Dateien"},
    {"iCE Draw files", "iCE-Draw-Dateien"},
    {"code page 437 text (.asc, .nfo, .diz)", "Text in Codepage 437 (.asc, .nfo, .diz)"},
    {"an XBin file", "eine XBin-Datei"},
    {"a BinaryText file", "eine BinaryText-Datei"},
    {"an ArtWorx file", "eine ArtWorx-Datei"},
    {"a PCBoard file", "eine PCBoard-Datei"},
    {"a TundraDraw file", "eine TundraDraw-Datei"},
    {"an iCE Draw file", "eine iCE-Draw-Datei"},
    {"a code page 437 text", "ein Text in Codepage 437"},
    {"asc (code page 437 text)", "asc (Text in Codepage 437)"},
    {"bin (BinaryText with a SAUCE record)", "bin (BinaryText mit einem SAUCE-Eintrag)"},
    {"xbin (XBin with the VGA font and palette)",
     "xbin (XBin mit der Schrift und Palette der VGA)"},
    // Long art and the look of cells.
    {"--screen takes one screen and --screens all of them: give one of them",
     "--screen nimmt einen Bildschirm und --screens alle: geben Sie eines von beiden an"},
    {"--screens writes a file for each screen; name a directory or a file with -o",
     "--screens schreibt eine Datei für jeden Bildschirm; nennen Sie ein Verzeichnis oder eine "
     "Datei mit -o"},
    {"--cell-width draws {t} only, not {t}", "--cell-width zeichnet nur {t}, nicht {t}"},
    {"--dos-aspect stretches {t} only, not {t}", "--dos-aspect streckt nur {t}, nicht {t}"},
    {"option {n} needs the number of a screen (1 onwards), not '{n}'",
     "Option {n} braucht die Nummer eines Bildschirms (ab 1), nicht '{n}'"},
    {"unknown cell width '{n}' (8 or 9 pixels)", "unbekannte Zellbreite '{n}' (8 oder 9 Pixel)"},
    {"no screen {n}: it fills one", "kein Bildschirm {n}: sie füllt einen"},
    {"no screen {n}: the art fills 1 screen of {n} rows",
     "kein Bildschirm {n}: die Kunst füllt 1 Bildschirm von {n} Zeilen"},
    {"no screen {n}: the art fills {n} screens of {n} rows",
     "kein Bildschirm {n}: die Kunst füllt {n} Bildschirme von {n} Zeilen"},
    {"took the first screen of {n} ({n} rows each; --screen N for another, --screens for all)",
     "den ersten Bildschirm von {n} genommen (je {n} Zeilen; --screen N für einen anderen, "
     "--screens für alle)"},
    {"{n} rows long: took the first {n}", "{n} Zeilen lang: die ersten {n} genommen"},
    {"{n} columns wide: took the first {n}", "{n} Spalten breit: die ersten {n} genommen"},
    // The art scene's files.
    {"{t} (so its SAUCE record says), which is not read",
     "{t} (so sagt es sein SAUCE-Eintrag), was nicht gelesen wird"},
    {"not an XBin file (no XBIN signature)", "keine XBin-Datei (keine XBIN-Kennung)"},
    {"not a TundraDraw file (no signature)", "keine TundraDraw-Datei (keine Kennung)"},
    {"not an iCE Draw file (no signature)", "keine iCE-Draw-Datei (keine Kennung)"},
    {"an XBin of no cells", "ein XBin ohne Zellen"},
    {"a BinaryText file of no cells", "eine BinaryText-Datei ohne Zellen"},
    {"an ArtWorx file of no cells", "eine ArtWorx-Datei ohne Zellen"},
    {"an iCE Draw file whose corners make no area",
     "eine iCE-Draw-Datei, deren Ecken keine Fläche bilden"},
    {"an XBin font of {n} pixel rows (1 to 32 are read)",
     "eine XBin-Schrift von {n} Pixelzeilen (1 bis 32 werden gelesen)"},
    {"cut short: the file ends before its font and palette",
     "abgeschnitten: die Datei endet vor ihrer Schrift und Palette"},
    {"cut short: the file ends before its header", "abgeschnitten: die Datei endet vor ihrem Kopf"},
    {"cut short: the file ends before its palette",
     "abgeschnitten: die Datei endet vor ihrer Palette"},
    {"cut short: the file ends before its font",
     "abgeschnitten: die Datei endet vor ihrer Schrift"},
    {"cut short: the file ends inside a move", "abgeschnitten: die Datei endet in einem Sprung"},
    {"cut short: the file ends inside its cells", "abgeschnitten: die Datei endet in ihren Zellen"},
    // What a SAUCE record says a file is.
    {"an ASCII file", "eine ASCII-Datei"},
    {"an ANSI file", "eine ANSI-Datei"},
    {"an ANSImation", "eine ANSImation"},
    {"a RIPscrip file", "eine RIPscrip-Datei"},
    {"an Avatar file", "eine Avatar-Datei"},
    {"an HTML file", "eine HTML-Datei"},
    {"a source file", "eine Quelltextdatei"},
    {"a character file of an unknown kind", "eine Zeichendatei unbekannter Art"},
    {"a PCX image", "ein PCX-Bild"},
    {"an LBM/IFF image", "ein LBM/IFF-Bild"},
    {"a TGA image", "ein TGA-Bild"},
    {"an FLI animation", "eine FLI-Animation"},
    {"an FLC animation", "eine FLC-Animation"},
    {"a GL animation", "eine GL-Animation"},
    {"a DL animation", "eine DL-Animation"},
    {"a WordPerfect bitmap", "eine WordPerfect-Rastergrafik"},
    {"an MPEG video", "ein MPEG-Video"},
    {"an AVI video", "ein AVI-Video"},
    {"a bitmap of an unknown kind", "eine Rastergrafik unbekannter Art"},
    {"a vector drawing", "eine Vektorzeichnung"},
    {"a sound file", "eine Tondatei"},
    {"an archive", "ein Archiv"},
    {"a program", "ein Programm"},
    {"a file of SAUCE data type {n}", "eine Datei des SAUCE-Datentyps {n}"},
};

// Lists of words, in a text looked up within another.
constexpr Entry kWithin[] = {
    {"{t} or {t}", "{t} oder {t}"},
    {"{t} and {t}", "{t} und {t}"},
};

constexpr std::string_view kName = "{n}";
constexpr std::string_view kText = "{t}";

// The part of a pattern up to its next hole, and the hole ("" at the end).
std::pair<std::string_view, std::string_view> NextPiece(std::string_view pattern) {
  const std::size_t name = pattern.find(kName);
  const std::size_t text = pattern.find(kText);
  const std::size_t hole = std::min(name, text);
  if (hole == std::string_view::npos) return {pattern, ""};
  return {pattern.substr(0, hole), pattern.substr(hole, 3)};
}

// Matches `message` to `pattern`, each hole taking as little as lets the rest match; gives the
// holes' contents in order.
bool Match(std::string_view pattern, std::string_view message,
           std::vector<std::string_view>& holes) {
  const auto [literal, hole] = NextPiece(pattern);
  if (!message.starts_with(literal)) return false;
  message.remove_prefix(literal.size());
  pattern.remove_prefix(literal.size());
  if (hole.empty()) return message.empty();
  pattern.remove_prefix(hole.size());
  // A hole holds at least one character, and ends where the pattern's next words begin.
  const std::string_view after = NextPiece(pattern).first;
  if (after.empty()) {
    if (message.empty() || !pattern.empty()) return false;  // two holes in a row: not made
    holes.push_back(message);
    return true;
  }
  for (std::size_t at = message.find(after, 1); at != std::string_view::npos;
       at = message.find(after, at + 1)) {
    holes.push_back(message.substr(0, at));
    if (Match(pattern, message.substr(at), holes)) return true;
    holes.pop_back();
  }
  return false;
}

std::string Translated(std::string_view message, bool within);

// The German form with the holes filled in: names as they are, texts looked up.
std::string Filled(std::string_view english, std::string_view german,
                   const std::vector<std::string_view>& holes) {
  std::vector<std::string_view> kinds;
  for (std::string_view rest = english;;) {
    const auto [literal, hole] = NextPiece(rest);
    if (hole.empty()) break;
    kinds.push_back(hole);
    rest.remove_prefix(literal.size() + hole.size());
  }
  std::string out;
  std::size_t next = 0;
  for (std::string_view rest = german;;) {
    const auto [literal, hole] = NextPiece(rest);
    out += literal;
    if (hole.empty()) break;
    rest.remove_prefix(literal.size() + hole.size());
    if (next < holes.size()) {
      out += kinds[next] == kText ? Translated(holes[next], true) : std::string(holes[next]);
      ++next;
    }
  }
  return out;
}

// What the C library says of an errno value, and ours in German.
bool ErrorTextFor(std::string_view message, std::string& german) {
  static constexpr int kErrors[] = {ENOENT, EACCES, EPERM,  EISDIR, ENOTDIR, ENAMETOOLONG, ELOOP,
                                    EIO,    ENOSPC, EDQUOT, EFBIG,  EMFILE,  ENFILE,       ENOMEM,
                                    EROFS,  EPIPE,  EBADF,  ENXIO,  ETXTBSY};
  for (const int error : kErrors) {
    if (message == std::strerror(error)) {
      german = console::ErrorText(error, console::Language::kGerman);
      return true;
    }
  }
  return false;
}

// `message` in German: the first entry that matches it, the most specific first; a text within
// another may also be a list or a named file's message.
std::string Translated(std::string_view message, bool within) {
  std::string german;
  if (ErrorTextFor(message, german)) return german;
  std::vector<std::string_view> holes;
  for (const Entry& entry : kEntries) {
    holes.clear();
    if (Match(entry.english, message, holes)) return Filled(entry.english, entry.german, holes);
  }
  // Lists only of words: a name holds no colon or slash that a list would not.
  if (within && message.find_first_of(":/") == std::string_view::npos) {
    for (const Entry& entry : kWithin) {
      holes.clear();
      if (Match(entry.english, message, holes)) return Filled(entry.english, entry.german, holes);
    }
  }
  // A named file's message: the name ends at one of its colons, the first after which a known
  // text follows (a name may hold colons of its own).
  for (std::size_t colon = message.find(": ", 1); colon != std::string_view::npos;
       colon = message.find(": ", colon + 1)) {
    const std::string_view text = message.substr(colon + 2);
    if (text.empty()) break;
    std::string translated = Translated(text, true);
    if (translated != text) return std::string(message.substr(0, colon)) + ": " + translated;
  }
  return std::string(message);
}

}  // namespace

std::string Localized(std::string_view message, console::Language language) {
  if (language != console::Language::kGerman) return std::string(message);
  return Translated(message, false);
}

}  // namespace converter
