#pragma once

#include <QColor>
#include <QPalette>

namespace tessavo {

// The named colours of the light scheme, all tones of one seed hue. The palette carries the common ones;
// widgets that draw themselves (switch, cards, app bars) take the rest from here so that every surface
// matches.
struct ColorScheme {
    QColor seed;                 // the colour every tone is derived from
    QColor primary;              // strong accent: selected things, links, the switch's track when on
    QColor onPrimary;            // text and icons on `primary`
    QColor primaryContainer;     // soft accent surfaces: icon tiles, selected row
    QColor onPrimaryContainer;   // text and icons on `primaryContainer`
    QColor primarySurface;       // the faint accent of app bars
    QColor primaryOutline;       // the line under an app bar
    QColor surface;              // window background
    QColor surfaceContainer;     // panels set off from the background
    QColor surfaceContainerHigh; // dialogs and hover fills
    QColor onSurface;            // body text
    QColor onSurfaceVariant;     // secondary text and icons
    QColor outline;              // borders that must be seen
    QColor outlineVariant;       // dividers
    QColor scrim;                // the dimming laid over a window behind a modal dialog
    // Neutral greys, the same whatever the seed.
    QColor paneHeader;     // the bars over the file list and the preview
    QColor divider;        // split-pane dividers and the lines under pane headers
    QColor dividerHover;   // a divider under the pointer
    QColor dividerPressed; // a divider being dragged; also hint text
    QColor console;        // the activity log's dark background
    QColor onConsole;      // text on `console`
    // Outcomes, on light surfaces.
    QColor success; // everything went out
    QColor warning; // stopped on purpose
    QColor error;   // something did not go out

    static ColorScheme fromSeed(const QColor& seed);
    // The scheme whose primary colour is the palette's highlight: widgets use this to follow the
    // application's look without knowing its seed.
    static ColorScheme forPalette(const QPalette& palette);

    QPalette palette() const;
};

} // namespace tessavo
