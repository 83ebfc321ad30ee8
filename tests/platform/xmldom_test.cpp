#include "xmldom.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

// A small file of many empty elements costs far more memory as nodes.
TEST(XmlDom, NodeCountIsCapped) {
  QByteArray many = "<R>";
  for (int i = 0; i < 50; ++i) many += "<a/>x<!--c-->";
  many += "</R>";
  EXPECT_TRUE(parseXml(many, 256, 151).ok);  // the root, 50 elements, texts and remarks
  XmlDocument d = parseXml(many, 256, 150);
  EXPECT_FALSE(d.ok);
  EXPECT_FALSE(d.error.isEmpty());
  EXPECT_TRUE(d.root.children.empty());
}

}  // namespace
