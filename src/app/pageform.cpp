/*
 * A modal dialog for choosing one page of a paged document, shown as a grid of thumbnails, and for
 * a PDF also the resolution it is drawn at. choose() calls fill(), runs the dialog and copies
 * current() into the caller's choice only on OK. fill() first gives every page the same blank
 * placeholder, then a zero-interval timer renders one real thumbnail per tick, so a long document
 * opens at once. Each change of row or resolution runs updateSize(), which shows the pixel size
 * and enables OK only for a valid size within kMaxDibPixels. doc_ is set only from fill() until
 * choose() returns, and both private methods do nothing without it.
 */
#include "app/pageform.h"

#include "acquire/pdfpage.h"
#include "acquire/rasterio.h"
#include "app/widgets.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace pm {

namespace {
// Side of a thumbnail icon in pixels; pages are rendered two pixels smaller so that the one-pixel
// frame on each side brings them back to this size.
constexpr int kThumb = 96;

// A thin grey line around the page, within the thumbnail's size: a white page on the list's
// white ground shows where it is.
QPixmap framedPage(const QImage& page) {
    // Two pixels larger than the page: after the grey fill the page is drawn at (1,1), which
    // leaves a one-pixel grey border on every side.
    QPixmap p(page.width() + 2, page.height() + 2);
    p.fill(QColor(0x80, 0x80, 0x80));
    QPainter painter(&p);
    painter.drawImage(1, 1, page);
    return p;
}

QIcon blankPage() {
    // A 3:4 portrait placeholder: (96 − 2) × 3 / 4 = 70 wide and 94 tall, which is 72 × 96 once
    // framed.
    QImage page((kThumb - 2) * 3 / 4, kThumb - 2, QImage::Format_RGB32);
    page.fill(Qt::white);
    return QIcon(framedPage(page));
}
} // namespace

TPageForm::TPageForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PageForm"));
    setWindowTitle(QStringLiteral("Seite wählen"));
    setModal(true);
    auto* box = new QVBoxLayout(this);
    PageLabel = new QLabel(QStringLiteral("Seite:"), this);
    PageLabel->setObjectName(QStringLiteral("PageLabel"));
    PageList = new QListWidget(this);
    PageList->setObjectName(QStringLiteral("PageList"));
    PageList->setViewMode(QListView::IconMode);
    PageList->setIconSize(QSize(kThumb, kThumb));
    // Each cell is 24 pixels wider and 28 taller than the icon, which leaves room for the page
    // number under it.
    PageList->setGridSize(QSize(kThumb + 24, kThumb + 28));
    PageList->setResizeMode(QListView::Adjust);
    PageList->setMovement(QListView::Static);
    PageList->setSelectionMode(QAbstractItemView::SingleSelection);
    // Room for four columns and two rows of cells: 4 × 120 + 24 = 504 wide and 2 × 124 + 8 = 256
    // tall.
    PageList->setMinimumSize(4 * (kThumb + 24) + 24, 2 * (kThumb + 28) + 8);
    PageLabel->setBuddy(PageList);
    box->addWidget(PageLabel);
    box->addWidget(PageList, 1);

    auto* grid = new QGridLayout;
    DpiLabel = new QLabel(QStringLiteral("Auflösung (dpi):"), this);
    DpiLabel->setObjectName(QStringLiteral("DpiLabel"));
    DpiEd = new QSpinBox(this);
    DpiEd->setObjectName(QStringLiteral("DpiEd"));
    DpiEd->setRange(kMinPageDpi, kMaxPageDpi);
    DpiEd->setValue(kDefaultPageDpi);
    DpiEd->setSingleStep(25);
    DpiEd->setAlignment(Qt::AlignRight);
    DpiLabel->setBuddy(DpiEd);
    SizeCaption = new QLabel(QStringLiteral("Größe in Pixeln:"), this);
    SizeCaption->setObjectName(QStringLiteral("SizeCaption"));
    SizeLabel = new QLabel(this);
    SizeLabel->setObjectName(QStringLiteral("SizeLabel"));
    SizeLabel->setProperty("untranslated", true);
    TooLargeLabel = new QLabel(QStringLiteral("Die Seite ist bei dieser Auflösung zu groß."), this);
    TooLargeLabel->setObjectName(QStringLiteral("TooLargeLabel"));
    TooLargeLabel->setStyleSheet(QStringLiteral("color: #b00000"));
    TooLargeLabel->hide();
    grid->addWidget(DpiLabel, 0, 0);
    grid->addWidget(DpiEd, 0, 1);
    grid->addWidget(SizeCaption, 1, 0);
    grid->addWidget(SizeLabel, 1, 1);
    grid->setColumnStretch(2, 1);
    box->addLayout(grid);
    box->addWidget(TooLargeLabel);

    addOkCancel(this, box, OkBtn, CancelBtn);

    thumbs_ = new QTimer(this);
    // With interval 0 the timer fires whenever the event loop is idle, so the dialog stays
    // responsive between thumbnails.
    thumbs_->setInterval(0);
    connect(thumbs_, &QTimer::timeout, this, &TPageForm::nextThumbnail);
    connect(PageList, &QListWidget::currentRowChanged, this, &TPageForm::updateSize);
    // A double-click only accepts while OK is enabled, so a page that is too large cannot be
    // picked this way either.
    connect(PageList, &QListWidget::itemDoubleClicked, this, [this] {
        if (OkBtn->isEnabled())
            accept();
    });
    connect(DpiEd, &QSpinBox::valueChanged, this, &TPageForm::updateSize);
}

void TPageForm::fill(PagedDocument& doc, const PageChoice& choice) {
    doc_ = &doc;
    PageList->clear();
    const QIcon blank = blankPage();
    for (int i = 0; i < doc.pageCount(); ++i)
        PageList->addItem(new QListWidgetItem(blank, QString::number(i + 1)));
    // Pictures of pages have their own resolution; only a PDF page is drawn at one.
    DpiLabel->setVisible(doc.isPdf());
    DpiEd->setVisible(doc.isPdf());
    DpiEd->setValue(std::clamp(choice.dpi, kMinPageDpi, kMaxPageDpi));
    // A saved page beyond the document lands on its first or last page.
    PageList->setCurrentRow(std::clamp(choice.page, 0, doc.pageCount() - 1));
    nextThumb_ = 0;
    thumbs_->start(); // the previews come one by one: a long document opens at once
    // Needed when neither the row nor the dpi changed, since then no signal calls updateSize.
    updateSize();
}

bool TPageForm::choose(PagedDocument& doc, PageChoice& choice) {
    fill(doc, choice);
    const bool ok = exec() == QDialog::Accepted;
    // The timer is stopped before doc_ is cleared, so no late tick renders from a document the
    // caller may free.
    thumbs_->stop();
    if (ok)
        choice = current();
    doc_ = nullptr;
    PageList->clear();
    return ok;
}

PageChoice TPageForm::current() const {
    // currentRow() is −1 when no row is selected; that case counts as page 0.
    return {std::max(0, PageList->currentRow()), DpiEd->value()};
}

void TPageForm::updateSize() {
    if (!doc_)
        return;
    const PageChoice c = current();
    const QSize size = doc_->pixelSize(c.page, c.dpi);
    // An invalid size, for example from a page that cannot be measured, leaves the label empty and
    // disables OK.
    SizeLabel->setText(size.isValid()
                           ? QStringLiteral("%1 × %2").arg(size.width()).arg(size.height())
                           : QString());
    const bool tooLarge =
        size.isValid() && std::int64_t(size.width()) * size.height() > kMaxDibPixels;
    TooLargeLabel->setVisible(tooLarge);
    OkBtn->setEnabled(size.isValid() && !tooLarge);
}

void TPageForm::nextThumbnail() {
    // Stops after the last page, or once choose() has cleared doc_.
    if (!doc_ || nextThumb_ >= PageList->count()) {
        thumbs_->stop();
        return;
    }
    const QImage img = doc_->thumbnail(nextThumb_, kThumb - 2);
    // A thumbnail that fails to render keeps its blank placeholder, and the index still advances
    // so the remaining pages still load.
    if (!img.isNull()) {
        PageList->item(nextThumb_)->setIcon(QIcon(framedPage(img)));
        // A page wider than tall moves its number up: the place it left is painted anew.
        PageList->viewport()->update();
    }
    ++nextThumb_;
}

} // namespace pm
