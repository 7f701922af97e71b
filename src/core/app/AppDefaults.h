#pragma once

#include <QLatin1String>
#include <QtGlobal>

#include <array>
#include <chrono>

// What the application is called, where its settings live, and the defaults that several parts must
// agree on: one place to change each.
namespace tessavo::AppDefaults {

// The name the window, the About page, the preference store and the print history's folder use.
inline constexpr QLatin1String applicationName{"Tessavo"};
inline constexpr QLatin1String organizationName{"Tessavo"};
// The desktop entry's name (and its icon's): Wayland desktops match a window to its entry by it.
inline constexpr QLatin1String desktopId{"example.tessavo.Tessavo"};

// A limit read from config.yaml: the value used without a file, and the range a value is clamped to.
struct ConfigRange {
    qint64 fallback;
    qint64 min;
    qint64 max;
};
inline constexpr ConfigRange maxFileCount{100, 10, 200};
inline constexpr ConfigRange batchPageLimit{5, 1, 20};

// Spares the printer between two batches of a run.
inline constexpr std::chrono::milliseconds batchPause{5000};

// The endings of the files taken as invoices (any case), for the choosers and the folder search: PDF and
// OFD e-invoices, photos and scans of paper receipts.
inline constexpr std::array<QLatin1String, 9> invoiceEndings{
    QLatin1String(".pdf"),  QLatin1String(".ofd"),  QLatin1String(".jpg"),
    QLatin1String(".jpeg"), QLatin1String(".png"),  QLatin1String(".bmp"),
    QLatin1String(".tif"),  QLatin1String(".tiff"), QLatin1String(".webp")};

} // namespace tessavo::AppDefaults
