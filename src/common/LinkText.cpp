#include "common/LinkText.h"

#include <fcntl.h>
#include <unistd.h>

namespace common {

std::string linkText(int dir, const char *name, std::size_t sizeHint)
{
    // one byte more than the hint: a text that fills the buffer may have been cut, and is read again
    std::string text(sizeHint + 1, '\0');
    while (true) {
        const ssize_t length = readlinkat(dir, name, text.data(), text.size());
        if (length < 0) {
            return {};
        }
        if (static_cast<std::size_t>(length) < text.size()) {
            text.resize(static_cast<std::size_t>(length));
            return text;
        }
        text.resize(text.size() * 2);
    }
}

} // namespace common
