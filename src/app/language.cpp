#include "app/language.h"

#include "app/qtext.h"
#include "app/resultsmodel.h"
#include "translate/translations.h"

#include <QAbstractProxyModel>
#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QQueue>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>
#include <QTranslator>
#include <QTreeView>
#include <QWidget>

namespace pm {

namespace {

QString tx(Translator& tr, const QString& s) {
    return qs(tr.TranslateText(us(s)));
}

// The texts of one object in the current language, from the German each showed first, so that
// the forms can be shown in another language at any time. Each text keeps its German source
// and what it was last given; a text that has changed since (typed by the user, set by the
// program) is not the form's any more and is left as it is.
class Texts {
public:
    Texts(QObject* o, Translator& tr) : o_(o), tr_(tr) {}

    QString one(const char* key, const QString& current) {
        const QVariant shown = o_->property(name("pmShown.", key));
        QString source = current;
        if (shown.isValid()) {
            if (shown.toString() != current)
                return current;
            source = o_->property(name("pmSource.", key)).toString();
        }
        const QString text = tx(tr_, source);
        o_->setProperty(name("pmSource.", key), source);
        o_->setProperty(name("pmShown.", key), text);
        return text;
    }

    // The same for a list of texts (items, column headers, lines); a list that changed its
    // length is taken as new.
    QStringList list(const char* key, const QStringList& current) {
        QStringList shown = o_->property(name("pmShown.", key)).toStringList();
        QStringList source = o_->property(name("pmSource.", key)).toStringList();
        if (source.size() != current.size() || shown.size() != current.size()) {
            source = current;
            shown = current;
        }
        QStringList texts;
        for (qsizetype i = 0; i < current.size(); ++i) {
            if (shown[i] != current[i]) {
                texts << current[i]; // and it stays unlike what was shown: left alone
                continue;
            }
            texts << tx(tr_, source[i]);
            shown[i] = texts.back();
        }
        o_->setProperty(name("pmSource.", key), source);
        o_->setProperty(name("pmShown.", key), shown);
        return texts;
    }

private:
    static QByteArray name(const char* prefix, const char* key) { return QByteArray(prefix) + key; }
    QObject* o_;
    Translator& tr_;
};

// Parts of composite widgets (the line edit inside a spin field, a list's viewport) are not
// texts of the form.
bool isInternal(const QObject* o) {
    const QObject* p = o->parent();
    return p && (qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QComboBox*>(p) ||
                 qobject_cast<const QAbstractItemView*>(p) ||
                 qobject_cast<const QAbstractItemView*>(p->parent()));
}

void translateOne(QObject* o, Translator& tr) {
    // Names, addresses and years are the same in every language.
    if (isInternal(o) || o->property("untranslated").toBool())
        return;
    Texts t(o, tr);
    if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow() && !w->windowTitle().isEmpty())
        w->setWindowTitle(t.one("title", w->windowTitle()));
    if (auto* l = qobject_cast<QLabel*>(o)) {
        l->setText(t.one("text", l->text()));
    } else if (auto* r = qobject_cast<QRadioButton*>(o)) {
        r->setText(t.one("text", r->text()));
    } else if (auto* c = qobject_cast<QCheckBox*>(o)) {
        c->setToolTip(t.one("tip", c->toolTip()));
        c->setText(t.one("text", c->text()));
    } else if (auto* b = qobject_cast<QPushButton*>(o)) {
        b->setText(t.one("text", b->text()));
        b->setToolTip(t.one("tip", b->toolTip()));
    } else if (auto* g = qobject_cast<QGroupBox*>(o)) {
        g->setTitle(t.one("text", g->title()));
        g->setToolTip(t.one("tip", g->toolTip()));
    } else if (auto* m = qobject_cast<QMenu*>(o)) {
        m->setTitle(t.one("text", m->title()));
    } else if (auto* a = qobject_cast<QAction*>(o); a && !a->menu()) {
        // (A menu's own action carries its title, translated with the menu.)
        // An action without a hint of its own shows its text as one, without "&" and "...".
        QString shown = QString(a->text()).remove(QLatin1Char('&'));
        if (shown.endsWith(QStringLiteral("...")))
            shown.chop(3);
        const bool ownTip = a->toolTip() != shown;
        a->setText(t.one("text", a->text()));
        if (ownTip)
            a->setToolTip(t.one("tip", a->toolTip()));
    } else if (qobject_cast<QAbstractSpinBox*>(o) || qobject_cast<QToolButton*>(o)) {
        auto* w = static_cast<QWidget*>(o);
        w->setToolTip(t.one("tip", w->toolTip()));
    } else if (auto* cb = qobject_cast<QComboBox*>(o)) {
        const int index = cb->currentIndex();
        QStringList items;
        for (int i = 0; i < cb->count(); ++i)
            items << cb->itemText(i);
        items = t.list("items", items);
        for (int i = 0; i < cb->count(); ++i)
            cb->setItemText(i, items[i]);
        cb->setCurrentIndex(index);
    } else if (auto* tw = qobject_cast<QTableWidget*>(o)) {
        QStringList headers;
        for (int c = 0; c < tw->columnCount(); ++c)
            headers << (tw->horizontalHeaderItem(c) ? tw->horizontalHeaderItem(c)->text()
                                                    : QString());
        headers = t.list("headers", headers);
        for (int c = 0; c < tw->columnCount(); ++c)
            if (QTableWidgetItem* h = tw->horizontalHeaderItem(c))
                h->setText(headers[c]);
    } else if (auto* v = qobject_cast<QTreeView*>(o)) {
        QAbstractItemModel* shown = v->model();
        if (auto* proxy = qobject_cast<QAbstractProxyModel*>(shown))
            shown = proxy->sourceModel();
        if (auto* model = qobject_cast<HeaderModel*>(shown)) {
            QStringList headers;
            for (int c = 0; c < model->columnCount(); ++c)
                headers << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            model->setHeaders(t.list("headers", headers));
        }
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(o)) {
        const QStringList lines = t.list("lines", memo->toPlainText().split(QLatin1Char('\n')));
        memo->setPlainText(lines.join(QLatin1Char('\n')));
    } else if (auto* e = qobject_cast<QLineEdit*>(o)) {
        e->setText(t.one("text", e->text()));
    } else if (auto* w = qobject_cast<QWidget*>(o)) {
        // Everything else that shows a hint of its own (the colour swatch).
        if (!w->toolTip().isEmpty() || w->property("pmShown.tip").isValid())
            w->setToolTip(t.one("tip", w->toolTip()));
    }
}

} // namespace

std::unique_ptr<QTranslator> qtTranslationsFor(int language, const std::optional<QLocale>& named) {
    if (language == 1)
        return nullptr;
    const QLocale locale = language == 0 ? QLocale(QLocale::German)
                           : named       ? *named
                                         : QLocale::system();
    if (locale.language() == QLocale::English || locale.language() == QLocale::C)
        return nullptr;
    auto qt = std::make_unique<QTranslator>();
    if (!qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return nullptr;
    return qt;
}

void TranslateComponents(QObject* root, Translator& tr) {
    if (auto* w = qobject_cast<QWidget*>(root); w && w->isWindow())
        w->setWindowTitle(Texts(w, tr).one("title", w->windowTitle()));
    QQueue<QObject*> queue;
    queue.enqueue(root);
    while (!queue.isEmpty()) {
        QObject* n = queue.dequeue();
        const QObjectList children = n->children();
        for (qsizetype i = children.size() - 1; i >= 0; --i) {
            translateOne(children[i], tr);
            queue.enqueue(children[i]);
        }
    }
}

} // namespace pm
