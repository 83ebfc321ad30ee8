#pragma once
// Whether a PDF file came out whole. A PDF writer that loses a write (a full
// disk, a file-size limit) may still report success; what it wrote then
// lacks its end or has its objects moved from where its table says.

namespace kv {

// Whether the file open as fd (readable) is a whole PDF: it starts as one,
// its last line (ended) is "%%EOF" after the offset of its cross-reference
// table, the table and its trailer stand there, and every object the table
// lists starts where the table says.
bool pdfIsWhole(int fd);

}  // namespace kv
