#include "src/common/DataTextFont.h"

#include <QFontDatabase>

namespace DataTextFont {

QStringList Families()
{
    // The font database is asked once: the table rows ask for their font
    // at every paint.
    static const QStringList families = [] {
        const QFontDatabase database;
        const QString text = QStringLiteral("Liberation Sans");
        if (!database.hasFamily(text))
            return QStringList();
        QStringList list{text};
        for (const QString& face : {QStringLiteral("Noto Color Emoji"), QStringLiteral("WenQuanYi Micro Hei")}) {
            if (database.hasFamily(face))
                list.append(face);
        }
        return list;
    }();
    return families;
}

QFont Of(const QFont& base)
{
    const QStringList families = Families();
    if (families.isEmpty())
        return base;
    QFont font = base;
    font.setFamily(families.first());
    font.setFamilies(families);
    return font;
}

} // namespace DataTextFont
