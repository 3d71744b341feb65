// windows-1252 for a libxml2 built without iconv. Private to the exchange-document layer.
#pragma once

namespace puentia::xmldoc {

// Makes sure libxml2 can write (and read) documents in windows-1252, under that name and as
// "cp1252": a libxml2 without iconv (the one built for Windows) knows only UTF-8, UTF-16 and
// ISO-8859-x. Does nothing where iconv already knows the page. Safe to call any number of times.
void EnsureWindows1252();

}  // namespace puentia::xmldoc
