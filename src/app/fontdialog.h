#pragma once
// The label font dialog: Qt's font choice with a colour of its own, as the label font has one.

#include <QColor>
#include <QDialog>
#include <QFont>

#include <functional>

class QFontDialog;
class QPushButton;

namespace pm {

class LabelFontDialog : public QDialog {
    Q_OBJECT
public:
    // `tr` turns the dialog's German texts into the interface language.
    LabelFontDialog(const QFont& start, const QColor& color,
                    const std::function<QString(const QString&)>& tr, QWidget* parent = nullptr);
    QFont currentFont() const;
    QColor color() const { return color_; }

    QFontDialog* fonts;
    QPushButton* FontColorBtn;

private:
    void paintSwatch();
    QColor color_;
};

} // namespace pm
