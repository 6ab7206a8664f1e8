// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a screen reader calls each control of a window, in the window's current language. Run after the
// window's texts are loaded or translated again: the names follow the captions, never the component
// names (a reader would otherwise say "ScrollBar" four times on the "Codec" page).

class QWidget;

namespace camvex {

// Names every control below `window`:
// - buttons, check boxes and group boxes by their caption, a tool button by its action's caption;
// - a labelled value and its slider by the value's caption;
// - an edit (or list) by the label that focuses it, without its closing colon;
// - a control that shows no caption by its hint (the two gauges);
// - a list, text or drop-down list still without a name by the caption of the page it is on;
// - labels get no fixed name, so a reader reads the text they show at that moment.
// A name equal to the component name is removed. Names set for the window itself stay.
// Ends with NameScrollParts.
void NameControlsForScreenReaders(QWidget* window);
// The scroll bars of a list or text, and the pop-up list of a drop-down list, take its name.
void NameScrollParts(QWidget* window);

// Main windows report themselves as windows (Qt reports a plain widget as a client area). Installed
// once; further calls do nothing.
void InstallWindowAccessibility();

}  // namespace camvex
