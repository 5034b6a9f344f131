/*
 * Keeps a type name and a value, both fixed at construction, and writes them out as text for
 * debugging.
 */
#include "util/PFCustomAttribute.h"

#include <QDebug>

std::shared_ptr<PFCustomAttribute> PFCustomAttribute::makePFCustomAttributeOfType(const QString &type,
                                                                                   const QVariant &value)
{
    return std::make_shared<PFCustomAttribute>(type, value);
}

PFCustomAttribute::PFCustomAttribute(const QString &type, const QVariant &value)
    : type_m(type)
    , attributeValue_m(value)
{
}

PFCustomAttribute::~PFCustomAttribute()
{
    qInfo("attribute has been deleted");
}

QString PFCustomAttribute::description() const
{
    QString value;
    // canConvert asks about the type, not the content: an int 5 becomes "5", while a QSize, which
    // has no string conversion, is written by QDebug.
    if (attributeValue_m.canConvert<QString>())
        value = attributeValue_m.toString();
    else
        QDebug(&value).noquote() << attributeValue_m;
    return QStringLiteral("<PFCustomAttribute: %1>").arg(quintptr(this), 0, 16)
           + QStringLiteral("\n\t attrributeType:") + type_m + QStringLiteral("\n\t attribute:") + value;
}
