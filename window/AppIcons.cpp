/*
 * Loads an icon from the resources, taking its "-dark" variant only under a dark palette and if
 * present.
 */
#include "AppIcons.h"

#include <QFile>
#include <QGuiApplication>
#include <QPalette>

#include "Appearance.h"

QIcon AppIcon(const QString& Name) {
  const QString Path = QStringLiteral(":/icons/") + Name;
  if (IsDarkPalette(QGuiApplication::palette()) && QFile::exists(Path + QStringLiteral("-dark")))
    return QIcon(Path + QStringLiteral("-dark"));
  return QIcon(Path);
}
