#include "pages/SettingsDialog.h"

#include "config/PreferencesService.h"
#include "pages/PrinterChoice.h"
#include "ui/ColorScheme.h"
#include "ui/DialogOverlay.h"
#include "ui/Fonts.h"
#include "ui/SwitchRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessavo {

namespace {

constexpr int contentWidth = 500;

// `color` at `opacity` as a style sheet writes it.
QString cssColor(const QColor& color, qreal opacity) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(qRound(opacity * 255));
}

} // namespace

SettingsDialog* SettingsDialog::open(QWidget* host, PreferencesService& prefs, std::function<void()> changed,
                                     std::shared_ptr<PrintService> printService) {
    auto* dialog = new SettingsDialog(prefs, std::move(changed), std::move(printService));
    auto* overlay = new DialogOverlay(dialog, host->window());
    overlay->open();
    return dialog;
}

SettingsDialog::SettingsDialog(PreferencesService& prefs, std::function<void()> changed,
                               std::shared_ptr<PrintService> printService)
    : _prefs(prefs)
    , _changed(std::move(changed))
    , _title(new QLabel(QStringLiteral("设置")))
    , _previewRow(new SwitchRow(QStringLiteral("开启预览模式（不打印）"),
                                QStringLiteral("生成 PDF 并直接打开，不发送给打印机")))
    , _printerChoice(new PrinterChoice(prefs, std::move(printService), [this] {
        if (_changed)
            _changed();
    }))
    , _ok(new QPushButton(QStringLiteral("确定"))) {
    setObjectName(QStringLiteral("settingsDialog"));
    const ColorScheme scheme = ColorScheme::forPalette(palette());

    _title->setFont(scaledFont(_title->font(), 24.0 / 14));
    _previewRow->setFixedWidth(contentWidth);
    _printerChoice->setFixedWidth(contentWidth);

    _ok->setFont(scaledFont(_ok->font(), 1.0, QFont::Medium));
    _ok->setCursor(Qt::PointingHandCursor);
    _ok->setDefault(true);
    // A text button: the label in the accent colour, a tint only on hover, press and keyboard focus.
    _ok->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                       " border-radius: 20px; padding: 10px 24px; }"
                       "QPushButton:hover { background: %2; }"
                       "QPushButton:pressed, QPushButton:focus { background: %3; }")
            .arg(scheme.primary.name(), cssColor(scheme.primary, 0.08), cssColor(scheme.primary, 0.12)));

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(_ok);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(0);
    column->addWidget(_title);
    column->addSpacing(16);
    column->addWidget(_previewRow);
    column->addSpacing(8);
    column->addWidget(_printerChoice);
    column->addSpacing(20);
    column->addLayout(actions);

    connect(_previewRow, &SwitchRow::clicked, this, &SettingsDialog::_setPreviewMode);
    connect(_ok, &QPushButton::clicked, this, [this] {
        if (DialogOverlay* layer = overlay())
            layer->dismiss();
    });
    _refresh();
}

DialogOverlay* SettingsDialog::overlay() const {
    return qobject_cast<DialogOverlay*>(parentWidget());
}

void SettingsDialog::_refresh() {
    _previewRow->setChecked(_prefs.enablePreviewMode());
}

void SettingsDialog::_setPreviewMode(bool enabled) {
    _prefs.setEnablePreviewMode(enabled);
    _refresh();
    if (_changed)
        _changed();
}

} // namespace tessavo
