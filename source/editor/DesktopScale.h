#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace desktopscale
{
/** The scale a desktop asks of X11 programs that do not read its settings daemon: GDK_SCALE (the
    toolkit's whole-number window scale) when set, else the X resource Xft.dpi over 96; nothing when
    neither says. `gdkScale` is the variable's text (empty when unset), `resources` the X server's
    resource string. Scales outside 0.5 to 8 are not taken. */
std::optional<float> askedScale (const juce::String& gdkScale, const juce::String& resources);

/** For the standalone application, which owns its windows: when the framework found no desktop scale
    of its own, applies the one the environment and the X server ask for to every window. Call before
    the first window opens. */
void followDesktopScale();
} // namespace desktopscale
