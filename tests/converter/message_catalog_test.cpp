// The converter's messages in German: each pattern with its holes, names kept as they are (also
// names that hold a colon or look like a known text), texts within texts looked up, and what the
// catalog does not know left in English.
#include "converter/run/message_catalog.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using console::Language;
using converter::Localized;

TEST(MessageCatalog, GermanFormsKeepTheNamesAsTheyAre) {
  const struct {
    const char* english;
    const char* german;
  } cases[] = {
      {"BILD.ZKR: No such file or directory", "BILD.ZKR: Datei oder Verzeichnis nicht gefunden"},
      {"a: b/No such file or directory: Permission denied",
       "a: b/No such file or directory: Keine Berechtigung"},
      {"FALSCH.ZKR: 1999 bytes, not a picture (a picture has 2000 or 4000 bytes)",
       "FALSCH.ZKR: 1999 Bytes, kein Bild (ein Bild hat 2000 oder 4000 Bytes)"},
      {"F.ZKR: is a FIFO, not a picture", "F.ZKR: ist ein FIFO, kein Bild"},
      {"out/x.ans: already written by another picture of this run; not overwritten",
       "out/x.ans: schon von einem anderen Bild dieses Laufs geschrieben; nicht überschrieben"},
      {"a PNG image does not go to a terminal; name a file with -o (see Zellwandel --help)",
       "ein PNG-Bild geht nicht auf ein Terminal; nennen Sie eine Datei mit -o (siehe Zellwandel "
       "--help)"},
      {"unknown format 'a or b' (ans, text or png)",
       "unbekanntes Format 'a or b' (ans, text oder png)"},
      {"--size scales PNG images and GIF images only, not web pages",
       "--size skaliert nur PNG-Bilder und GIF-Bilder, nicht Webseiten"},
      {"cannot open 'li: ste' for reading: Permission denied",
       "'li: ste' lässt sich nicht zum Lesen öffnen: Keine Berechtigung"},
      {"no VGA console font of 8 x 16 pixels in fonts; fonts/A-VGA16.psf.gz: not a plain file",
       "keine VGA-Konsolenschrift von 8 x 16 Pixeln in fonts; fonts/A-VGA16.psf.gz: keine "
       "gewöhnliche Datei"},
      {"x.png: not a readable PNG image (IHDR: CRC error)",
       "x.png: kein lesbares PNG-Bild (IHDR: CRC error)"},
      {"LANG.ANS: took the first screen of 3 (23 rows each; --screen N for another, --screens "
       "for all)",
       "LANG.ANS: den ersten Bildschirm von 3 genommen (je 23 Zeilen; --screen N für einen "
       "anderen, --screens für alle)"},
      {"LANG.ANS: 12000 rows long: took the first 10000",
       "LANG.ANS: 12000 Zeilen lang: die ersten 10000 genommen"},
      {"LANG.ANS: no screen 4: the art fills 3 screens of 23 rows",
       "LANG.ANS: kein Bildschirm 4: die Kunst füllt 3 Bildschirme von 23 Zeilen"},
      {"X.RIP: a RIPscrip file (so its SAUCE record says), which is not read",
       "X.RIP: eine RIPscrip-Datei (so sagt es sein SAUCE-Eintrag), was nicht gelesen wird"},
      {"X.XB: cut short: the file ends before its font",
       "X.XB: abgeschnitten: die Datei endet vor ihrer Schrift"},
      {"x.png: a message no one knows", "x.png: a message no one knows"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Localized(c.english, Language::kGerman), c.german);
    EXPECT_EQ(Localized(c.english, Language::kEnglish), c.english);
  }
}

}  // namespace
