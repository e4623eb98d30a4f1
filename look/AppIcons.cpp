#include "AppIcons.h"

#include <QFile>
#include <QGuiApplication>
#include <QPalette>

#include "Appearance.h"

// Resources of a static library are registered by hand, outside any namespace.
void RegisterAppIcons() { Q_INIT_RESOURCE(pictures); }

QIcon AppIcon(const QString& Name) { return AppIcon(Name, QGuiApplication::palette()); }

QIcon AppIcon(const QString& Name, const QPalette& Palette) {
  const QString Path = QStringLiteral(":/icons/") + Name;
  if (IsDarkPalette(Palette) && QFile::exists(Path + QStringLiteral("-dark")))
    return QIcon(Path + QStringLiteral("-dark"));
  return QIcon(Path);
}
