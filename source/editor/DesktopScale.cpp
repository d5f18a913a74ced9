/*
 * Works out a window scale for X11 desktops whose settings daemon the framework did not hear from:
 * a digit-only GDK_SCALE wins, otherwise Xft.dpi from the X server's resource string is divided by
 * 96, and either result must lie in 0.5 to 8. followDesktopScale() gathers both inputs and applies
 * the result to every window at once.
 */
#include "editor/DesktopScale.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <cstdlib>

namespace desktopscale
{
namespace
{
std::optional<float> plausible (double scale)
{
    // Inclusive at both ends: 0.5 and 8 pass, 0.49 and 9 do not.
    if (scale >= 0.5 && scale <= 8.0)
        return static_cast<float> (scale);
    return std::nullopt;
}

/** The value of "Xft.dpi:" in an X resource string (one "name:\tvalue" per line). */
std::optional<double> xftDpi (const juce::String& resources)
{
    // The first Xft.dpi line whose value is only digits and dots decides, e.g. "Xft.dpi:\t144"
    // gives 144; a value with any other character is skipped and the search goes on.
    for (const auto& line : juce::StringArray::fromLines (resources))
        if (line.upToFirstOccurrenceOf (":", false, false).trim() == "Xft.dpi")
            if (const auto value = line.fromFirstOccurrenceOf (":", false, false).trim();
                value.containsOnly ("0123456789."))
                return value.getDoubleValue();
    return std::nullopt;
}

juce::String xResources()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};
    // The string belongs to the display connection, so it is copied into a juce::String before
    // XCloseDisplay; a null pointer means the server holds no resources and gives an empty string.
    const char* text = XResourceManagerString (display);
    const juce::String resources = text != nullptr ? juce::String::fromUTF8 (text) : juce::String();
    XCloseDisplay (display);
    return resources;
}
} // namespace

std::optional<float> askedScale (const juce::String& gdkScale, const juce::String& resources)
{
    // "2" gives scale 2; "1.5" fails the digit test so Xft.dpi decides (144 / 96 = 1.5); a
    // digit-only "0" or "12" returns nothing at once, without consulting Xft.dpi.
    if (gdkScale.isNotEmpty() && gdkScale.containsOnly ("0123456789"))
        return plausible (gdkScale.getIntValue());
    if (const auto dpi = xftDpi (resources))
        return plausible (*dpi / 96.0);
    return std::nullopt;
}

void followDesktopScale()
{
    auto& desktop = juce::Desktop::getInstance();
    const auto* display = desktop.getDisplays().getPrimaryDisplay();
    // Any primary scale other than 1 counts as already set; with no primary display the
    // environment and X server are asked.
    if (display != nullptr && display->scale != 1.0)
        return; // the desktop's settings daemon told the framework already

    const char* gdkScale = std::getenv ("GDK_SCALE");
    if (const auto scale = askedScale (gdkScale != nullptr ? juce::String (gdkScale) : juce::String(), xResources()))
        desktop.setGlobalScaleFactor (*scale);
}
} // namespace desktopscale
