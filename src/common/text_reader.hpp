#pragma once
// Reads a text file's content the way BASIC reads a sequential file: whole
// lines, or comma/blank separated items. A line ends at CR, at CR LF or at
// LF alone (files written on Linux end lines with LF). The text ends at its
// first Ctrl-Z (26), as DOS editors marked the end of a file; without one, at
// the end of the content. Lines may be of any length and hold any other
// bytes, NUL included.

#include <cstddef>
#include <string>
#include <string_view>

namespace tarquell {

class TextReader {
public:
    // Keeps a view of `content` up to its first Ctrl-Z, not a copy: the
    // content must outlive the reader.
    explicit TextReader(std::string_view content) : content_(content.substr(0, content.find(endOfFile))) {}

    bool atEnd() const { return position_ >= content_.size(); }

    // The number of the line the next read starts on, from 1.
    int lineNumber() const { return linesEnded_ + 1; }

    // The text up to the next line end, which is consumed; at the end of the
    // content the rest is the line. Throws DoorError{inputPastEnd} at the end.
    std::string readLine();

    // One item: leading blanks and tabs skipped, then the text up to the next
    // blank, tab, comma or line end. The comma or line end that ends it is
    // consumed; after a blank or tab, the blanks and tabs that follow and then
    // one comma or line end are consumed too. An empty item is the empty text.
    // Throws DoorError{inputPastEnd} at the end.
    std::string readItem();

private:
    static constexpr char endOfFile = '\x1a';

    // At CR or LF: consumes CR, CR LF or LF.
    void consumeLineEnd();

    std::string_view content_;
    std::size_t position_ = 0;
    int linesEnded_ = 0;
};

}  // namespace tarquell
