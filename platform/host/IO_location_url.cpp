/*
 * Builds a URL from a Location's path.
 */
#include "IO.hpp"

#include <algorithm>

namespace IO {

GSErrCode Location::ToURL(GS::UniString* url) const {
    if (url == nullptr || path_.IsEmpty()) return HostErrGeneral;
    std::u16string text = path_.Text();
    if (text.find(u"://") == std::u16string::npos) {
        std::replace(text.begin(), text.end(), u'\\', u'/');
        text = (text.front() == u'/' ? u"file://" : u"file:///") + text;
    }
    *url = GS::UniString(text);
    return NoError;
}

} // namespace IO
