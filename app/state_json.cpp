/*
 * Builds the --print-state object by reading the title and entry text from the widgets, the label
 * from the bridge's full copy turned from GBK into UTF-8, the picture's pixel size, and the file
 * or HTML the view shows; a missing picture, file or page becomes JSON null.
 */
#include "app/state_json.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "platform/gbk.h"

namespace zivorna::app {

QByteArray WindowStateJson(MainWindow* window) {
  QJsonObject state;
  if (window != nullptr) {
    const QString title = window->windowTitle();
    state.insert(QStringLiteral("title"), title);
    state.insert(QStringLiteral("entry"), window->Entry()->text());
    state.insert(QStringLiteral("label"),
                 QString::fromStdString(platform::GbkToUtf8(window->Controls().LabelText())));
    if (window->Picture()->HasPicture()) {
      const QSize size = window->Picture()->PictureSize();
      state.insert(QStringLiteral("picture"),
                   QJsonObject{{QStringLiteral("width"), size.width()},
                               {QStringLiteral("height"), size.height()}});
    } else {
      state.insert(QStringLiteral("picture"), QJsonValue::Null);
    }
    const HtmlView* html = window->Html();
    state.insert(QStringLiteral("html_file"),
                 html->ShownFile() ? QJsonValue(QString::fromStdString(*html->ShownFile()))
                                   : QJsonValue(QJsonValue::Null));
    state.insert(QStringLiteral("html"),
                 html->ShownHtml()
                     ? QJsonValue(QString::fromStdString(platform::GbkToUtf8(*html->ShownHtml())))
                     : QJsonValue(QJsonValue::Null));
  }
  // Compact output keeps the whole object on one line, which the caller ends with a newline.
  return QJsonDocument(state).toJson(QJsonDocument::Compact);
}

}  // namespace zivorna::app
