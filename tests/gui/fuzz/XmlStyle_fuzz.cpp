// libFuzzer target of the style sheet reader: any bytes as "style.xml" load or fail with a
// StyleException, never crash. The folder holds a PNG and a second style file that the input may name.

#include "gui/StyleException.h"
#include "gui/XmlStyle.h"
#include "gui/StyleFixtures.h"
#include "gui/testkit/TestApplication.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

struct Fixture
{
    oru::gui::testkit::ScopedTestApplication app;
    oru::gui::styletest::ScopedFixedFonts fonts;
    oru::gui::styletest::StyleFolder dir;

    Fixture()
    {
        dir.writePng("frame.png", 16, 16);
        dir.write("colors.xml", "<style><color name='accent' value='0.2;0.4;0.8;1'/></style>");
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Fixture* fixture = new Fixture;
    fixture->dir.write("style.xml", std::string(reinterpret_cast<const char*>(data), size));
    try {
        oru::gui::XmlStyle style(oru::text::FastString(fixture->dir.path("style.xml")));
    } catch (const oru::gui::StyleException&) {
    }
    return 0;
}
