#include "AppIcons.h"

QIcon AppIcon(const QString& Name) {
  return QIcon(QStringLiteral(":/icons/%1." QUILLMERE_ICON_FORMAT).arg(Name));
}
