#include "AppIcons.h"

QIcon AppIcon(const QString& Name) { return QIcon(QStringLiteral(":/icons/") + Name); }
