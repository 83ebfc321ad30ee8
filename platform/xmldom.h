#pragma once
// A small XML document over QXmlStreamReader: elements with their names,
// attributes and child nodes in document order, and texts. The whole file is
// parsed before anything is used, so a file that is not well-formed gives
// nothing but an error.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kv {

struct XmlNode {
  enum Kind { Element, Text, CData, Comment, ProcessingInstruction, EntityReference };
  Kind kind = Element;
  QString name;  // elements
  std::vector<std::pair<QString, QString>> attributes;
  QString text;  // texts, sections, comments
  std::vector<XmlNode> children;

  // The value of an attribute, or nothing.
  const QString* attribute(const QString& name) const;
};

struct XmlDocument {
  bool ok = false;
  QString error;  // when !ok
  XmlNode root;   // the document element
};

// Texts made only of white space are left out. Elements nested deeper than
// maxDepth, or more than maxNodes nodes (each costs far more memory than its
// few bytes in the file), make the document fail.
XmlDocument parseXml(const QByteArray& bytes, int maxDepth = 256, std::size_t maxNodes = 2'000'000);

// Reads and parses a file (a file-system path). A file whose declaration
// names GB2312 or GBK is decoded as GB18030, as Windows reads those labels.
XmlDocument loadXmlFile(const std::string& fsPath, std::uint64_t maxBytes = 64u << 20);

}  // namespace kv
