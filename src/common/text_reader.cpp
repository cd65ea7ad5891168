/*
 * Cuts lines and items out of a text held only as a view, moving one shared position forward. Both
 * reads copy their result out and then step over what ended it. Line ends go through one helper,
 * which keeps the line count in step.
 */
#include "src/common/text_reader.hpp"

#include "src/door_error.hpp"

namespace tarquell {

namespace {

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

constexpr std::string_view blanks = " \t";

}  // namespace

// Needs position_ inside the content, at CR or LF. CR LF counts as one line end, CR CR LF as two.
void TextReader::consumeLineEnd() {
    ++linesEnded_;
    if (content_[position_] == '\r') {
        ++position_;
        if (position_ < content_.size() && content_[position_] == '\n') ++position_;
    } else {
        ++position_;
    }
}

std::string TextReader::readLine() {
    if (atEnd()) throw DoorError{errors::inputPastEnd};
    std::size_t end = content_.find_first_of("\r\n", position_);
    if (end == std::string_view::npos) end = content_.size();
    std::string line(content_.substr(position_, end - position_));
    position_ = end;
    // A final line end adds no empty line: "a\r\n" gives "a", then the end.
    if (!atEnd()) consumeLineEnd();
    return line;
}

std::string TextReader::readItem() {
    if (atEnd()) throw DoorError{errors::inputPastEnd};
    position_ = content_.find_first_not_of(blanks, position_);
    if (position_ == std::string_view::npos) position_ = content_.size();

    std::size_t end = content_.find_first_of(" \t,\r\n", position_);
    if (end == std::string_view::npos) end = content_.size();
    std::string item(content_.substr(position_, end - position_));
    position_ = end;

    // In "a , b" this reaches the comma, consumed below; in "a b" it stops at b.
    if (!atEnd() && blanks.find(content_[position_]) != std::string_view::npos) {
        position_ = content_.find_first_not_of(blanks, position_);
        if (position_ == std::string_view::npos) position_ = content_.size();
    }
    if (!atEnd()) {
        if (content_[position_] == ',') ++position_;
        else if (isLineEnd(content_[position_])) consumeLineEnd();
    }
    return item;
}

}  // namespace tarquell
