// Reading hanzi-writer-data's per-character JSON files (see
// hanzi_writer_data.h).
#include "databuild/hanzi_writer_data.h"

#include <algorithm>

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include "text/utf8.h"

namespace zivorna::databuild {

std::optional<wubi::CharOutline> ParseHanziWriterJson(std::string_view json) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(
      QByteArray(json.data(), static_cast<qsizetype>(json.size())), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonObject root = doc.object();
  const QJsonValue strokes = root.value(QStringLiteral("strokes"));
  const QJsonValue medians = root.value(QStringLiteral("medians"));
  if (!strokes.isArray() || !medians.isArray()) return std::nullopt;
  const QJsonArray strokeList = strokes.toArray();
  const QJsonArray medianList = medians.toArray();
  if (strokeList.size() != medianList.size() || strokeList.isEmpty()) return std::nullopt;
  wubi::CharOutline out;
  for (const QJsonValue& path : strokeList) {
    if (!path.isString()) return std::nullopt;
    // SVG path data counts tabs and line breaks as separators, like spaces.
    // The packed outline record holds a stroke per line with a TAB before
    // its median, so they become spaces here: the path means the same and
    // its record reads back whole.
    std::string d = path.toString().toStdString();
    std::replace_if(
        d.begin(), d.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    out.strokePaths.push_back(std::move(d));
  }
  for (const QJsonValue& median : medianList) {
    if (!median.isArray() || median.toArray().size() < 2) return std::nullopt;
    wubi::Polyline line;
    for (const QJsonValue& point : median.toArray()) {
      const QJsonArray xy = point.toArray();
      if (xy.size() != 2 || !xy[0].isDouble() || !xy[1].isDouble()) return std::nullopt;
      line.push_back({xy[0].toDouble(), xy[1].toDouble()});
    }
    out.medians.push_back(std::move(line));
  }
  return out;
}

std::optional<wubi::CharOutline> LoadHanziWriterChar(const std::string& dir, char32_t cp) {
  std::string name;
  AppendUtf8(cp, &name);
  QFile file(QString::fromStdString(dir + "/" + name + ".json"));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  return ParseHanziWriterJson(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

}  // namespace zivorna::databuild
