#include "app/fontdialog.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace pm {

namespace {

// Qt's font dialog laid into ours. It is a dialog of its own: left alone, Escape would hide it
// and leave ours empty. Its keys and its closing go to the dialog around it instead.
class EmbeddedFontDialog : public QFontDialog {
public:
    EmbeddedFontDialog(const QFont& start, QDialog* outer)
        : QFontDialog(start, outer), outer_(outer) {
        setWindowFlags(Qt::Widget);
        setOptions(QFontDialog::NoButtons);
    }
    void done(int result) override { outer_->done(result); }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            event->ignore(); // on to the dialog around, its OK and Cancel
            return;
        default:
            QFontDialog::keyPressEvent(event);
        }
    }

private:
    QDialog* outer_;
};

} // namespace

LabelFontDialog::LabelFontDialog(const QFont& start, const QColor& color,
                                 const std::function<QString(const QString&)>& tr, QWidget* parent)
    : QDialog(parent), color_(color) {
    setObjectName(QStringLiteral("FontDialog1"));
    setWindowTitle(tr(QStringLiteral("Schriftart")));
    auto* box = new QVBoxLayout(this);
    fonts = new EmbeddedFontDialog(start, this);
    box->addWidget(fonts);
    FontColorBtn = new QPushButton(tr(QStringLiteral("Farbe...")), this);
    FontColorBtn->setObjectName(QStringLiteral("FontColorBtn"));
    FontColorBtn->setAutoDefault(false);
    paintSwatch();
    connect(FontColorBtn, &QPushButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(color_, this);
        if (c.isValid()) {
            color_ = c;
            paintSwatch();
        }
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true); // Enter in the fields confirms
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addWidget(FontColorBtn);
    row->addStretch(1);
    row->addWidget(buttons);
    box->addLayout(row);
}

QFont LabelFontDialog::currentFont() const {
    return fonts->currentFont();
}

void LabelFontDialog::paintSwatch() {
    QPixmap swatch(24, 14);
    swatch.fill(color_);
    FontColorBtn->setIcon(QIcon(swatch));
}

} // namespace pm
