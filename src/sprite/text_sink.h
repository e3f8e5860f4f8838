// What feeding marked-up message text into a text sprite needs of it. The
// text sprite implements it; tests record the calls.
#pragma once

class KestTextSink {
public:
    // Appends the characters of text as glyphs; a ruby that is not null is
    // set over the characters of this one call. A null text adds nothing.
    virtual void AddText(const char* text, const char* ruby) = 0;

protected:
    ~KestTextSink() = default;
};
