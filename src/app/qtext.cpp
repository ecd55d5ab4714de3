#include "app/qtext.h"

#include <QRegularExpression>
#include <QStringList>

namespace pm {

QString qtFileFilter(const std::string& pipeFilter) {
    const QStringList parts = QString::fromUtf8(pipeFilter).split(QLatin1Char('|'));
    // A description that already ends in its own patterns ("Vermessungsprojekt (*.ver)") is
    // shown as it is; Qt takes the patterns from that last bracket.
    static const QRegularExpression ownPatterns(QStringLiteral(R"(\(([^()]*)\)\s*$)"));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        patterns = patterns.simplified();
        const QRegularExpressionMatch m = ownPatterns.match(parts[i]);
        QString shown = m.hasMatch() ? m.captured(1) : QString();
        shown.replace(QLatin1Char(';'), QLatin1Char(' '));
        if (m.hasMatch() && shown.simplified() == patterns)
            filters << parts[i].trimmed();
        else
            filters << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

} // namespace pm
