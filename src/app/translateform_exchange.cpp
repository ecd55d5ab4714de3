// The translation editor's exchange with other tools: TSV and gettext PO files, the names of
// the language columns and the filter for rows that still lack a translation.
#include "app/languages.h"
#include "app/qtext.h"
#include "app/translateform.h"
#include "model/safefile.h"
#include "model/services.h"
#include "translate/exchange.h"
#include "translate/translations.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cerrno>
#include <fstream>
#include <iterator>

namespace pm {

namespace {

// Compares only the text after the last dot and ignores case. "de.PO" is a PO file, while
// "de.po.bak" and "de" are not, and those are read or written as TSV.
bool isPo(const std::string& fileName) {
    return QFileInfo(QString::fromStdString(fileName))
               .suffix()
               .compare(QStringLiteral("po"), Qt::CaseInsensitive) == 0;
}

} // namespace

// Each problem maps to a German sentence, which is passed through TranslateText before it is
// shown. None yields an empty text.
const char16_t* TTranslateForm::problemText(ImportProblem p) {
    switch (p) {
    case ImportProblem::NotUtf8:
        return u"Die Datei ist nicht in UTF-8 geschrieben.";
    case ImportProblem::NoHeader:
        return u"Die erste Zeile nennt nicht die Spalten, German zuerst.";
    case ImportProblem::TooManyTexts:
        return u"Eine Zeile hat mehr Texte, als die erste Zeile Spalten nennt.";
    case ImportProblem::NoGerman:
        return u"Einer Zeile fehlt ihr deutscher Text.";
    case ImportProblem::UnnamedColumn:
        return u"Eine Spalte hat keinen Namen.";
    case ImportProblem::NoFreeColumn:
        return u"Keine freie Spalte für die Sprache:";
    case ImportProblem::BadLine:
        return u"Diese Zeile gehört nicht in eine PO-Datei.";
    case ImportProblem::BadString:
        return u"Ein Text steht nicht richtig in Anführungszeichen.";
    case ImportProblem::BadEntry:
        return u"Ein Eintrag ohne msgid oder msgstr.";
    case ImportProblem::NoColumn:
        return u"Wählen Sie zuerst die Spalte der Sprache.";
    case ImportProblem::OutOfMemory:
        return u"Nicht genug Speicher.";
    case ImportProblem::None:
        break;
    }
    return u"";
}

// German is the key language, and the Translator looks the text up in the current language.
QString TTranslateForm::text(const char16_t* german) const {
    return qs(tr_.TranslateText(german));
}

void TTranslateForm::buildExchangeBar(QVBoxLayout* column) {
    auto* bar = new QHBoxLayout;
    ExportBtn = new QPushButton(QStringLiteral("Exportieren..."), this);
    ExportBtn->setObjectName(QStringLiteral("ExportBtn"));
    ExportBtn->setToolTip(QStringLiteral("Die Tabelle als TSV oder eine Sprache als PO-Datei"));
    ImportBtn = new QPushButton(QStringLiteral("Importieren..."), this);
    ImportBtn->setObjectName(QStringLiteral("ImportBtn"));
    ImportBtn->setToolTip(QStringLiteral("Eine TSV-Tabelle oder eine PO-Datei in die Spalte"));
    auto* label = new QLabel(QStringLiteral("Spalte:"), this);
    ColumnBox = new QComboBox(this);
    ColumnBox->setObjectName(QStringLiteral("ColumnBox"));
    ColumnBox->setProperty("untranslated", true); // the columns' names
    ColumnBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    label->setBuddy(ColumnBox);
    MissingCheck = new QCheckBox(QStringLiteral("Nur Zeilen ohne Übersetzung"), this);
    MissingCheck->setObjectName(QStringLiteral("MissingCheck"));
    for (QPushButton* b : {ExportBtn, ImportBtn})
        b->setAutoDefault(false);
    bar->addWidget(ExportBtn);
    bar->addWidget(ImportBtn);
    bar->addSpacing(12);
    bar->addWidget(label);
    bar->addWidget(ColumnBox);
    bar->addWidget(MissingCheck);
    bar->addStretch(1);
    // Index 1 puts the bar after the top bar and moves the grid down one place.
    column->insertLayout(1, bar);
    // The box is filled before the signals below are connected, so its first index sets no filter.
    fillColumnBox();
    connect(StringGrid1->horizontalHeader(), &QHeaderView::sectionDoubleClicked, this,
            &TTranslateForm::headerDoubleClicked);
    connect(ExportBtn, &QPushButton::clicked, this, &TTranslateForm::ExportBtnClick);
    connect(ImportBtn, &QPushButton::clicked, this, &TTranslateForm::ImportBtnClick);
    connect(MissingCheck, &QCheckBox::toggled, this, &TTranslateForm::applyMissingFilter);
    // Both the check box and a newly chosen column run the filter again.
    connect(ColumnBox, &QComboBox::currentIndexChanged, this, &TTranslateForm::applyMissingFilter);
}

void TTranslateForm::fillColumnBox() {
    // An empty box, as on the first call, falls back to column 1; otherwise the choice survives
    // the refill.
    const int chosen = ColumnBox->count() ? chosenColumn() : 1;
    // Blocks currentIndexChanged while the items are rebuilt, so applyMissingFilter does not run
    // on the passing indexes. FillStringGrid runs the filter afterwards.
    const QSignalBlocker quiet(ColumnBox);
    ColumnBox->clear();
    // Column 0, German, is never offered, so each column sits at box index column - 1 and carries
    // its number as data. Column 3, for example, is at index 2.
    for (int c = 1; c < Translator::kColumns; ++c)
        ColumnBox->addItem(qs(tr_.columnName(c)), c);
    ColumnBox->setCurrentIndex(chosen - 1);
}

int TTranslateForm::chosenColumn() const {
    // With no current item the data is invalid and gives 0.
    return ColumnBox->currentData().toInt();
}

void TTranslateForm::chooseColumn(int column) {
    // Columns outside 1 to kColumns - 1 are ignored, German included.
    if (column >= 1 && column < Translator::kColumns)
        ColumnBox->setCurrentIndex(column - 1);
}

void TTranslateForm::applyMissingFilter() {
    if (filling_)
        return;
    const bool only = MissingCheck->isChecked();
    const int c = chosenColumn();
    // The column-names row is looked up so that it never shows as untranslated.
    const int names = tr_.findRow(Translator::kColumnNamesKey);
    for (int r = 0; r < StringGrid1->rowCount(); ++r) {
        // A row counts as missing when it has German text and none in the chosen column. With
        // column 2 chosen, a row "Datei" with an empty column 2 stays visible, while a fully
        // translated row or a row without German is hidden. Unticking the box shows every row
        // again.
        const bool missing = r != names && !tr_.cell(r, 0).empty() && tr_.cell(r, c).empty();
        StringGrid1->setRowHidden(r, only && !missing);
    }
}

void TTranslateForm::headerDoubleClicked(int column) {
    // The header's section index is the table column.
    if (column < 2) // German and English keep their names
        return;
    bool ok = false;
    const QString name = QInputDialog::getText(
        this, text(u"Spaltenname"), text(u"Name der Sprache in dieser Spalte:"), QLineEdit::Normal,
        tr_.columnNamed(column) ? qs(tr_.columnName(column)) : QString(), &ok);
    // Cancel leaves ok false and changes nothing; an accepted name is passed on trimmed, even when
    // it is empty.
    if (ok)
        nameColumn(column, name.trimmed());
}

void TTranslateForm::nameColumn(int column, const QString& name) {
    tr_.setColumnName(column, us(name));
    // The name is saved at once, and the refill rebuilds the headers and the column box.
    tr_.SaveTranslations();
    FillStringGrid();
}

void TTranslateForm::ExportBtnClick() {
    // The filter string is made of pairs of description and pattern, separated by "|". "tsv" is
    // the default extension.
    const std::string filter = text(u"Tabelle mit Tabulatoren (*.tsv)").toStdString() + "|*.tsv|" +
                               text(u"gettext-Katalog der gewählten Spalte (*.po)").toStdString() +
                               "|*.po";
    const std::string name =
        files_->saveFileName(tr_.TranslateText(u"Übersetzungen exportieren"), filter, "tsv");
    if (!name.empty())
        exportTable(name);
}

void TTranslateForm::ImportBtnClick() {
    // The first pair accepts both kinds, and each kind then follows alone.
    const std::string filter = text(u"Übersetzungen (*.tsv *.po)").toStdString() + "|*.tsv;*.po|" +
                               text(u"Tabelle mit Tabulatoren (*.tsv)").toStdString() + "|*.tsv|" +
                               text(u"gettext-Katalog der gewählten Spalte (*.po)").toStdString() +
                               "|*.po";
    const std::string name =
        files_->openFileName(tr_.TranslateText(u"Übersetzungen importieren"), filter);
    if (!name.empty())
        importTable(name);
}

// A failed write or read: the message, the file and why, in the system's words.
void TTranslateForm::reportFile(int message, const std::string& fileName,
                                const std::string& reason) {
    // The message, the file name and the reason each go on their own line. An empty reason adds no
    // line, and the box has no title.
    std::u16string text = tr_.GetMessageText(message);
    text += u'\n';
    text += us(QString::fromStdString(fileName));
    if (!reason.empty()) {
        text += u'\n';
        text += us(QString::fromStdString(reason));
    }
    messages_.show(text, u"", MsgIcon::Warning);
}

bool TTranslateForm::exportTable(const std::string& fileName) {
    const int c = chosenColumn();
    // A PO export takes the chosen column, its language code and the current UTC time in the
    // pattern yyyy-MM-dd HH:mm+0000. A TSV export takes the whole table.
    const std::string bytes = isPo(fileName)
                                  ? exportPo(tr_, c, languageCode(tr_, c).toStdString(),
                                             QDateTime::currentDateTimeUtc()
                                                 .toString(QStringLiteral("yyyy-MM-dd HH:mm+0000"))
                                                 .toStdString())
                                  : exportTsv(tr_);
    const SaveResult r = writeFileSafely(fileName, bytes);
    // Shows message 14 with the reason that writeFileSafely gives.
    if (r.failed())
        reportFile(14, fileName, r.reason);
    return r.ok();
}

bool TTranslateForm::importTable(const std::string& fileName) {
    // Binary mode passes the bytes on unaltered, so the import's UTF-8 check sees the file exactly
    // as it is.
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
        // errno from the failed open gives the system's reason.
        reportFile(15, fileName, systemReason(errno));
        return false;
    }
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    const ImportResult r =
        isPo(fileName) ? importPo(tr_, chosenColumn(), bytes) : importTsv(tr_, bytes);
    if (!r.ok) {
        std::u16string why = tr_.TranslateText(u"Die Datei wurde nicht eingelesen.");
        why += u'\n';
        // The line number is added only when the problem has one: a failure in the third line
        // shows "Zeile 3: " before the reason. Any detail follows after a space.
        if (r.line > 0) {
            why += tr_.TranslateText(u"Zeile");
            why += u' ';
            why += us(QString::number(r.line));
            why += u": ";
        }
        why += tr_.TranslateText(problemText(r.problem));
        if (!r.detail.empty()) {
            why += u' ';
            why += r.detail;
        }
        messages_.show(why, tr_.TranslateText(u"Importieren"), MsgIcon::Warning);
        return false;
    }
    // Only a successful import is saved and refilled, and its counts come from the import result.
    tr_.SaveTranslations();
    FillStringGrid();
    std::u16string done = tr_.TranslateText(u"Neue Zeilen:");
    done += u' ';
    done += us(QString::number(r.rowsAdded));
    done += u'\n';
    done += tr_.TranslateText(u"Geänderte Texte:");
    done += u' ';
    done += us(QString::number(r.textsChanged));
    messages_.show(done, tr_.TranslateText(u"Importieren"), MsgIcon::Information);
    return true;
}

} // namespace pm
