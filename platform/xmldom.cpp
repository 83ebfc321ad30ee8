/*
 * Builds a tree from the token stream of a QXmlStreamReader. parseWith keeps a stack of the open
 * elements and appends each token to the innermost one, counting nodes and depth against the
 * caller's limits. parseXml chooses how the bytes are decoded, and loadXmlFile reads the file
 * before parsing. Any failure returns a fresh document that carries only an error.
 */
#include "xmldom.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include "file.h"
#include "gbk.h"

namespace kv {

// A linear scan. The pointer refers into attributes and holds only while the node is unchanged.
const QString* XmlNode::attribute(const QString& n) const {
  for (const auto& [k, v] : attributes)
    if (k == n) return &v;
  return nullptr;
}

namespace {

XmlDocument parseWith(QXmlStreamReader& r, int maxDepth, std::size_t maxNodes) {
  XmlDocument doc;
  // These pointers stay valid: nodes are added only to the innermost open element, so the vectors
  // of its ancestors never reallocate while they are open.
  std::vector<XmlNode*> open;
  bool haveRoot = false;
  std::size_t nodes = 0;
  // Replacing doc drops the tree built so far, so a failure never returns partial content.
  auto fail = [&](const QString& why) {
    doc = XmlDocument();
    doc.error = why;
    return doc;
  };
  while (!r.atEnd()) {
    QXmlStreamReader::TokenType t = r.readNext();
    switch (t) {
      case QXmlStreamReader::StartElement: {
        XmlNode* node;
        // A start tag with nothing open is the document element and goes into doc.root; a second
        // one fails.
        if (open.empty()) {
          if (haveRoot) return fail(QStringLiteral("more than one document element"));
          haveRoot = true;
          node = &doc.root;
        } else {
          // Depth counts open elements: with maxDepth 256, an element at the 257th level fails.
          if (static_cast<int>(open.size()) >= maxDepth)
            return fail(QStringLiteral("elements nested too deeply"));
          open.back()->children.emplace_back();
          node = &open.back()->children.back();
        }
        ++nodes;
        node->kind = XmlNode::Element;
        node->name = r.qualifiedName().toString();
        for (const QXmlStreamAttribute& a : r.attributes())
          node->attributes.emplace_back(a.qualifiedName().toString(), a.value().toString());
        open.push_back(node);
        break;
      }
      case QXmlStreamReader::EndElement:
        if (!open.empty()) open.pop_back();
        break;
      case QXmlStreamReader::Characters: {
        // Text, comments and instructions outside the document element are dropped.
        if (open.empty()) break;
        auto& kids = open.back()->children;
        if (r.isCDATA()) {
          XmlNode n;
          n.kind = XmlNode::CData;
          n.text = r.text().toString();
          kids.push_back(std::move(n));
          ++nodes;
        } else if (!r.isWhitespace()) {
          // A text the reader hands over in pieces is one text node.
          if (!kids.empty() && kids.back().kind == XmlNode::Text) {
            // Merges only when the previous child is text; a CDATA section or comment in between
            // starts a new text node.
            kids.back().text += r.text();
          } else {
            XmlNode n;
            n.kind = XmlNode::Text;
            n.text = r.text().toString();
            kids.push_back(std::move(n));
            ++nodes;
          }
        }
        break;
      }
      case QXmlStreamReader::Comment:
      case QXmlStreamReader::ProcessingInstruction:
      case QXmlStreamReader::EntityReference: {
        if (open.empty()) break;
        XmlNode n;
        n.kind = t == QXmlStreamReader::Comment                 ? XmlNode::Comment
                 : t == QXmlStreamReader::ProcessingInstruction ? XmlNode::ProcessingInstruction
                                                                : XmlNode::EntityReference;
        n.name = t == QXmlStreamReader::ProcessingInstruction ? r.processingInstructionTarget().toString()
                                                              : r.name().toString();
        n.text = t == QXmlStreamReader::ProcessingInstruction ? r.processingInstructionData().toString()
                                                              : r.text().toString();
        open.back()->children.push_back(std::move(n));
        ++nodes;
        break;
      }
      default:
        break;
    }
    // Checked after every token, and each token adds at most one node, so failure comes at
    // maxNodes + 1.
    if (nodes > maxNodes) return fail(QStringLiteral("too many nodes"));
  }
  // atEnd also turns true when the reader stops on an error, which is reported here with its
  // position.
  if (r.hasError())
    return fail(QStringLiteral("line %1, column %2: %3")
                    .arg(r.lineNumber())
                    .arg(r.columnNumber())
                    .arg(r.errorString()));
  if (!haveRoot) return fail(QStringLiteral("no document element"));
  doc.ok = true;
  return doc;
}

// The encoding named by the XML declaration, lower case; empty when none.
QString declaredEncoding(const QByteArray& bytes) {
  // Looks only at the first 512 bytes, and only when they begin with the declaration itself; a
  // byte-order mark or leading space gives an empty result.
  QByteArray head = bytes.left(512);
  if (!head.startsWith("<?xml")) return {};
  qsizetype end = head.indexOf("?>");
  if (end < 0) return {};
  static const QRegularExpression re(QStringLiteral("encoding\\s*=\\s*[\"']([A-Za-z0-9._:-]+)[\"']"));
  auto m = re.match(QString::fromLatin1(head.left(end)));
  return m.hasMatch() ? m.captured(1).toLower() : QString();
}

}  // namespace

XmlDocument parseXml(const QByteArray& bytes, int maxDepth, std::size_t maxNodes) {
  QString enc = declaredEncoding(bytes);
  if (enc == QLatin1String("gb2312") || enc == QLatin1String("gbk") || enc == QLatin1String("x-gbk") ||
      enc == QLatin1String("cp936") || enc == QLatin1String("gb18030")) {
    // The reader is given text here, so the declared label is not decoded again. GB18030 covers
    // GB2312 and GBK. When the codec is unavailable, gbk::toQString decodes instead.
    QStringDecoder dec("GB18030");
    QString text =
        dec.isValid() ? dec.decode(bytes) : gbk::toQString(std::string_view(bytes.data(), bytes.size()));
    QXmlStreamReader r(text);
    return parseWith(r, maxDepth, maxNodes);
  }
  // Other encodings are left to the reader, which works them out from the bytes themselves.
  QXmlStreamReader r(bytes);
  return parseWith(r, maxDepth, maxNodes);
}

XmlDocument loadXmlFile(const std::string& fsPath, std::uint64_t maxBytes) {
  FileData f = readWholeFile(fsPath, maxBytes);
  if (!f.ok) {
    XmlDocument doc;
    doc.error = QString::fromStdString(f.error);
    return doc;
  }
  // Parsed with the default depth and node limits.
  return parseXml(QByteArray(f.bytes.data(), static_cast<qsizetype>(f.bytes.size())));
}

}  // namespace kv
