/*
 * Builds a fixed two-part page under an app bar and turns its controls into signals or a browser
 * launch. The constructor assembles everything once: it has both parts built, sets them side by
 * side in a box given a maximum width, and takes the colours from the palette as it is at that
 * moment. The back button and the history row only emit signals, leaving the next step to whoever
 * listens. The maker's link instead starts a coroutine on the launcher, whose answer may arrive
 * after the page is gone.
 */
#include "pages/AboutPage.h"

#include "app/AppDefaults.h"
#include "async/Tasks.h"
#include "platform/UrlLauncher.h"
#include "protocol/MessageError.h"
#include "ui/AppBar.h"
#include "ui/CenteredBox.h"
#include "ui/ColorScheme.h"
#include "ui/Fonts.h"
#include "ui/IconButton.h"
#include "ui/IconTile.h"
#include "ui/LinkLabel.h"

#include <QCoro/QCoroFuture>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

namespace tessavo {

namespace {

constexpr int maxContentWidth = 1000;

// The texts are UTF-8 literals, decoded when the rows are built. A description may hold %1, which
// is then replaced by the file limit.
struct Feature {
    Icon icon;
    const char* title;
    const char* description;
};

// Rows appear in this order. Icon::History is also the key by which _buildFeaturePanel finds the
// row to make clickable, so it must stay on one entry: a second would take over _historyItem and
// _historyLink.
const Feature features[] = {
    {Icon::Batch, "批量打印", "支持一次性处理多个 PDF 发票文件"},
    {Icon::Sparkles, "智能识别", "自动检测发票尺寸，智能选择打印方式"},
    {Icon::CompactView, "自动拼版", "小尺寸发票自动合并到 A4 纸张，节省纸张"},
    {Icon::DragHandle, "拖拽支持", "支持拖拽文件和文件夹，快速添加文件"},
    {Icon::FolderOpen, "文件管理", "最多支持 %1 个文件，可单独删除"}, // the configured maximum
    {Icon::History, "历史记录", "自动保存打印历史，便于追踪"},
};

// The colour goes into WindowText, the palette role in which a QLabel draws plain text. The label
// is made without a parent and gets its owner when a layout takes it, so callers must place it.
// The name is read as Latin-1 and should stay ASCII.
QLabel* label(const QString& text, const QFont& font, const QColor& color, const char* name) {
    auto* l = new QLabel(text);
    l->setObjectName(QLatin1String(name));
    l->setFont(font);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, color);
    l->setPalette(palette);
    return l;
}

} // namespace

AboutPage::AboutPage(UrlLauncher& launcher, qint64 maxFileCount, QWidget* parent)
    : QWidget(parent)
    , _launcher(&launcher)
    , _maxFileCount(maxFileCount) {
    setObjectName(QStringLiteral("aboutPage"));
    // A child QWidget paints no background by default; this makes the page cover what lies behind
    // it.
    setAutoFillBackground(true);

    _appBar = new AppBar(QStringLiteral("关于"));
    _back = new IconButton(Icon::Back, QStringLiteral("返回"));
    _back->setObjectName(QStringLiteral("backButton"));
    _appBar->setLeading(_back);
    connect(_back, &IconButton::clicked, this, &AboutPage::backRequested);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("aboutContent"));
    auto* parts = new QHBoxLayout(content);
    parts->setContentsMargins(24, 24, 24, 24);
    parts->setSpacing(32);
    _intro = _buildIntro();
    _features = _buildFeaturePanel();
    // Ignored size hints: the two parts share the width strictly 4 : 5, whatever their contents ask for.
    _intro->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _features->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // At a content width of 1000 the margins take 48 and the gap 32, which leaves 920: about 409
    // for the introduction and 511 for the features.
    parts->addWidget(_intro, 4);
    parts->addWidget(_features, 5);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_appBar);
    // The stretch gives the body all the height that the app bar leaves.
    column->addWidget(new CenteredBox(content, maxContentWidth), 1);
}

AboutPage::~AboutPage() = default;

QWidget* AboutPage::_buildIntro() {
    const ColorScheme scheme = ColorScheme::forPalette(palette());
    auto* intro = new QWidget;
    intro->setObjectName(QStringLiteral("introPart"));
    auto* logo = new IconTile(Icon::Print, 120, 72, 28, scheme.primary, scheme.onPrimary);
    logo->setObjectName(QStringLiteral("logo"));
    // The .0 in these factors keeps the division in floating point: as integers, 16 / 14 would be
    // 1 and 12 / 14 would be 0.
    QLabel* name = label(AppDefaults::applicationName, scaledFont(font(), 32.0 / 14, QFont::Bold),
                         scheme.onSurface, "productName");
    QLabel* version =
        label(AboutPage::version(), scaledFont(font(), 16.0 / 14), scheme.onSurfaceVariant, "version");
    _link = new LinkLabel(makerAddress());
    _link->setObjectName(QStringLiteral("makerLink"));
    connect(_link, &LinkLabel::clicked, this, &AboutPage::_onLinkClicked);
    QLabel* rights = label(rightsNotice(), scaledFont(font(), 12.0 / 14), scheme.onSurfaceVariant, "rights");

    auto* column = new QVBoxLayout(intro);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // This stretch and the equal one at the end share the spare height, which keeps the column
    // vertically centred.
    column->addStretch(1);
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addSpacing(24);
    column->addWidget(name, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    column->addWidget(version, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    column->addWidget(_link, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    column->addWidget(rights, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return intro;
}

QWidget* AboutPage::_buildFeaturePanel() {
    const ColorScheme scheme = ColorScheme::forPalette(palette());

    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("featureList"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(24, 24, 24, 24);
    rows->setSpacing(20);
    rows->addWidget(label(QStringLiteral("功能介绍"), scaledFont(font(), 20.0 / 14, QFont::Bold),
                          scheme.onSurface, "featureHeading"));
    rows->addSpacing(4);
    for (const Feature& feature : features) {
        QString description = QString::fromUtf8(feature.description);
        // Only a text with the placeholder goes through arg(), which warns when there is none to
        // replace. With a limit of 500, "最多支持 %1 个文件" becomes "最多支持 500 个文件".
        if (description.contains(QLatin1String("%1")))
            description = description.arg(_maxFileCount);
        QWidget* item = _buildFeatureItem(feature.icon, QString::fromUtf8(feature.title), description);
        if (feature.icon == Icon::History) {
            // The promise made good: the row opens the history it speaks of.
            _historyItem = item;
            _historyItem->setCursor(Qt::PointingHandCursor);
            // A plain QWidget has no clicked signal, so eventFilter watches the row for mouse
            // releases. Its text labels ignore mouse events, which therefore travel up to the row.
            _historyItem->installEventFilter(this);
            _historyLink = new LinkLabel(QStringLiteral("查看"));
            _historyLink->setObjectName(QStringLiteral("historyLink"));
            // Lets the Tab key reach the link, so that the history does not depend on a mouse.
            _historyLink->setFocusPolicy(Qt::StrongFocus);
            connect(_historyLink, &LinkLabel::clicked, this, &AboutPage::historyRequested);
            // The cast is unchecked and relies on _buildFeatureItem giving the row a QHBoxLayout;
            // change the two together. Without a stretch the link keeps its own width and the
            // texts take the rest.
            static_cast<QHBoxLayout*>(item->layout())->addWidget(_historyLink, 0, Qt::AlignVCenter);
        }
        rows->addWidget(item);
    }
    // Takes the spare height when the panel is taller than the list, so the rows stay together at
    // the top.
    rows->addStretch(1);

    _featureScroll = new QScrollArea;
    _featureScroll->setObjectName(QStringLiteral("featureScroll"));
    _featureScroll->setWidget(list);
    // The list follows the viewport's width, so long descriptions wrap; with the horizontal bar
    // off, there would be no bar to reach text that ran past the edge.
    _featureScroll->setWidgetResizable(true);
    _featureScroll->setFrameShape(QFrame::NoFrame);
    _featureScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _featureScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The panel's tint shows through the scrolling area and its list.
    _featureScroll->viewport()->setAutoFillBackground(false);
    // This has to come after setWidget(), which switches the list's background filling on.
    list->setAutoFillBackground(false);

    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("featurePart"));
    // The selector must match the object name above. It also confines the border and background to
    // the panel; a rule without it would apply to the child widgets too.
    panel->setStyleSheet(
        QStringLiteral("#featurePart { background: %1; border: 1px solid %2; border-radius: 16px; }")
            .arg(scheme.surfaceContainer.name(), scheme.outlineVariant.name()));
    // A slim scroll bar that stays clear of the rounded corners.
    _featureScroll->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 32px;"
                       " margin: 0 2px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(scheme.outline.name()));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(1, 12, 4, 12);
    layout->addWidget(_featureScroll);
    return panel;
}

QWidget* AboutPage::_buildFeatureItem(Icon icon, const QString& title, const QString& description) {
    const ColorScheme scheme = ColorScheme::forPalette(palette());
    auto* item = new QWidget;
    item->setObjectName(QStringLiteral("featureItem"));

    auto* mark = new IconTile(icon, 44, 24, 12, scheme.primaryContainer, scheme.primary);
    mark->setObjectName(QStringLiteral("featureIcon"));
    QLabel* titleLabel =
        label(title, scaledFont(font(), 16.0 / 14, QFont::Bold), scheme.onSurface, "featureTitle");
    QLabel* descriptionLabel = label(description, font(), scheme.onSurfaceVariant, "featureDescription");
    descriptionLabel->setWordWrap(true);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(4);
    texts->addWidget(titleLabel);
    texts->addWidget(descriptionLabel);

    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    row->addWidget(mark, 0, Qt::AlignTop);
    // The stretch hands the texts the width left by the icon, and that width decides where the
    // description wraps.
    row->addLayout(texts, 1);
    return item;
}

// Qt sends the release to the widget that was pressed, even when the pointer has since left it.
// The rect check therefore lets a user cancel by dragging off the row. An accepted release is
// consumed here and goes no further up the parents.
bool AboutPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _historyItem && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        _historyItem->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        emit historyRequested();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> AboutPage::_launchUrl() {
    // Only locals are used after the wait: the page may be closed while the launcher answers.
    const QString address = makerAddress();
    const QUrl url(address);
    // _launcher is read before the coroutine suspends, so resuming does not touch the page. An
    // exception from the launcher passes through to whoever awaits this task, just like the error
    // thrown below.
    const bool opened = co_await _launcher->openUrl(url);
    if (!opened)
        throw MessageError(QStringLiteral("Could not launch ") + address);
}

void AboutPage::_onLinkClicked() {
    // The click returns at once; a link that cannot be opened changes nothing on screen and writes
    // nothing anywhere.
    startDetached(_launchUrl());
}

} // namespace tessavo
