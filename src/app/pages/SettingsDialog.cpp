#include "pages/SettingsDialog.h"

#include "config/PreferencesService.h"
#include "pages/PrintMarginRow.h"
#include "pages/PrinterChoice.h"
#include "ui/ChoiceRow.h"
#include "ui/ColorScheme.h"
#include "ui/DialogOverlay.h"
#include "ui/Fonts.h"
#include "ui/SwitchRow.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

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

// The rows, whole where the window has room for them, scrolled where it has not (a window on a 768-pixel
// screen is shorter than they are). Its scroll bar takes the room of the dialog's right margin, so that
// the rows stand where they would without it.
class RowsArea : public QScrollArea {
public:
    explicit RowsArea(QWidget* rows) {
        setObjectName(QStringLiteral("settingsRows"));
        setWidget(rows);
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The card's own background shows through, as it does behind the title and the button.
        viewport()->setAutoFillBackground(false);
        rows->setAutoFillBackground(false);
        // Tab goes from control to control; the area itself is no stop.
        setFocusPolicy(Qt::NoFocus);
        // A control reached by the keyboard is scrolled into view.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (now && widget()->isAncestorOf(now))
                ensureWidgetVisible(now, 0, 8);
        });
    }

    int scrollBarWidth() const { return verticalScrollBar()->sizeHint().width(); }

    // All the rows: QScrollArea's own hint stops at 24 lines of text.
    QSize sizeHint() const override {
        const QSize rows = widget()->sizeHint();
        return {rows.width() + scrollBarWidth(), rows.height()};
    }
    // Room for a row or two, at least.
    QSize minimumSizeHint() const override { return {sizeHint().width(), 120}; }
};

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
    , _printerChoice(new PrinterChoice(prefs, std::move(printService),
                                       [this] {
                                           if (_changed)
                                               _changed();
                                       }))
    // The order of the values is that of SheetMode and MultiPageMode.
    , _sheetModeRow(
          new ChoiceRow(QStringLiteral("拼版方式"), QStringLiteral("矢量保留发票原样；位图渲染成图片"),
                        {QStringLiteral("位图（2 倍）"), QStringLiteral("矢量（更清晰，文件更小）")}))
    , _cutLinesRow(new SwitchRow(QStringLiteral("裁切线"),
                                 QStringLiteral("两张发票同在一页时，在中间画一条浅灰色虚线")))
    , _turnPagesRow(new SwitchRow(QStringLiteral("自动旋转"),
                                  QStringLiteral("竖长的小票、横向的发票转 90° 后能印得更大时就转")))
    , _packRow(new SwitchRow(QStringLiteral("紧凑排版"),
                             QStringLiteral("车票、小票等按原大小排列，一张 A4 纸放下尽可能多张")))
    , _multiPageRow(new ChoiceRow(QStringLiteral("多页 PDF"),
                                  QStringLiteral("跳过不打印，或把每一页当作一张发票排版"),
                                  {QStringLiteral("跳过多页文件"), QStringLiteral("每页作为一张发票")}))
    , _marginRow(new PrintMarginRow)
    , _summarySheetRow(new SwitchRow(QStringLiteral("打印汇总表"),
                                     QStringLiteral("第一张先打印这次所有发票的汇总表，附在报销单前")))
    , _ok(new QPushButton(QStringLiteral("确定"))) {
    setObjectName(QStringLiteral("settingsDialog"));
    const ColorScheme scheme = ColorScheme::forPalette(palette());

    _title->setFont(scaledFont(_title->font(), 24.0 / 14));
    for (QWidget* row :
         std::initializer_list<QWidget*>{_previewRow, _printerChoice, _sheetModeRow, _cutLinesRow,
                                         _turnPagesRow, _packRow, _multiPageRow, _marginRow, _summarySheetRow})
        row->setFixedWidth(contentWidth);
    // The lists line up in one column, as wide as the longest value asks.
    const int choicesWidth =
        std::max(_sheetModeRow->fittingChoicesWidth(), _multiPageRow->fittingChoicesWidth());
    _sheetModeRow->comboBox()->setFixedWidth(choicesWidth);
    _multiPageRow->comboBox()->setFixedWidth(choicesWidth);
    _marginRow->comboBox()->setFixedWidth(choicesWidth);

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

    auto* rows = new QWidget;
    auto* rowsColumn = new QVBoxLayout(rows);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    rowsColumn->setSpacing(0);
    rowsColumn->addWidget(_previewRow);
    rowsColumn->addSpacing(8);
    rowsColumn->addWidget(_printerChoice);
    rowsColumn->addSpacing(8);
    rowsColumn->addWidget(_sheetModeRow);
    rowsColumn->addWidget(_cutLinesRow);
    rowsColumn->addWidget(_turnPagesRow);
    rowsColumn->addWidget(_packRow);
    rowsColumn->addWidget(_multiPageRow);
    rowsColumn->addWidget(_marginRow);
    rowsColumn->addWidget(_summarySheetRow);
    rowsColumn->addStretch(1);
    auto* area = new RowsArea(rows);
    _rowsArea = area;

    // The scroll bar stands in the right margin; the button keeps to the margin's edge.
    constexpr int sideMargin = 24;
    const int scrollBar = std::min(sideMargin, area->scrollBarWidth());
    actions->setContentsMargins(0, 0, scrollBar, 0);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(sideMargin, sideMargin, sideMargin - scrollBar, 20);
    column->setSpacing(0);
    column->addWidget(_title);
    column->addSpacing(16);
    column->addWidget(_rowsArea, 1);
    column->addSpacing(20);
    column->addLayout(actions);

    connect(_previewRow, &SwitchRow::clicked, this, &SettingsDialog::_setPreviewMode);
    connect(_sheetModeRow, &ChoiceRow::activated, this, [this](int index) {
        _changeSheetOptions([index](SheetOptions& options) { options.mode = SheetMode(index); });
    });
    connect(_cutLinesRow, &SwitchRow::clicked, this,
            [this](bool on) { _changeSheetOptions([on](SheetOptions& options) { options.cutLines = on; }); });
    connect(_turnPagesRow, &SwitchRow::clicked, this, [this](bool on) {
        _changeSheetOptions([on](SheetOptions& options) { options.turnPages = on; });
    });
    connect(_packRow, &SwitchRow::clicked, this,
            [this](bool on) { _changeSheetOptions([on](SheetOptions& options) { options.pack = on; }); });
    connect(_multiPageRow, &ChoiceRow::activated, this, [this](int index) {
        _changeSheetOptions([index](SheetOptions& options) { options.multiPage = MultiPageMode(index); });
    });
    connect(_marginRow, &PrintMarginRow::marginChosen, this, [this](const SheetMargin& margin) {
        _changeSheetOptions([margin](SheetOptions& options) { options.margin = margin; });
    });
    connect(_summarySheetRow, &SwitchRow::clicked, this, [this](bool on) {
        _changeSheetOptions([on](SheetOptions& options) { options.summarySheet = on; });
    });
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
    const SheetOptions options = _prefs.sheetOptions();
    _sheetModeRow->setCurrentIndex(int(options.mode));
    _cutLinesRow->setChecked(options.cutLines);
    _turnPagesRow->setChecked(options.turnPages);
    _packRow->setChecked(options.pack);
    _multiPageRow->setCurrentIndex(int(options.multiPage));
    _marginRow->setMargin(options.margin);
    _summarySheetRow->setChecked(options.summarySheet);
}

void SettingsDialog::_setPreviewMode(bool enabled) {
    _prefs.setEnablePreviewMode(enabled);
    _refresh();
    if (_changed)
        _changed();
}

void SettingsDialog::_changeSheetOptions(const std::function<void(SheetOptions&)>& change) {
    SheetOptions options = _prefs.sheetOptions();
    change(options);
    _prefs.setSheetOptions(options);
    _refresh();
    if (_changed)
        _changed();
}

} // namespace tessavo
