/* testlib.c - a small shared library whose functions take and fill records, return texts, floats and doubles,
 * and take an argument of every kind the native calls know. */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

/* Matches new Struct("x:l", "y:l", "weight:d", "name:8", "label:s"): naturally aligned, so packed as well. */
struct qv_record {
    int32_t x;
    int32_t y;
    double weight;
    char name[8];
    const char* label;
};

static size_t wide_length(const uint16_t* text)
{
    size_t n = 0;
    while (text && text[n])
        ++n;
    return n;
}

/* Fills every field; the label's length (or -1 without a label) is the result. */
int32_t qv_fill_record(struct qv_record* record)
{
    int32_t length = record->label ? (int32_t)strlen(record->label) : -1;
    record->x += 10;
    record->y = record->x * 2;
    record->weight = record->weight * 2 + 0.5;
    memcpy(record->name, "filled", 7);
    record->label = "from the library";
    return length;
}

const char* qv_greeting(void) { return "hello from testlib"; }

const char* qv_no_text(void) { return NULL; }

const uint16_t* qv_wide_greeting(void)
{
    static const uint16_t text[] = {'w', 'i', 'd', 'e', 0x3042, 0};
    return text;
}

int32_t qv_wide_length(const uint16_t* text) { return (int32_t)wide_length(text); }

float qv_half(float value) { return value / 2; }

double qv_scale(double value, int32_t factor) { return value * factor; }

int64_t qv_big(void) { return (int64_t)1 << 32; }

int64_t qv_echo64(int64_t value) { return value; }

/* One argument of each kind: adds the values (texts count by length, the pointer as 1000 when set) and writes the
 * out-parameters back increased by one. */
int64_t qv_every_letter(char c, int16_t t, int32_t l, int64_t i, float f, double d, const char* s,
                        const uint16_t* w, void* p, uint8_t* one, int16_t* two, int32_t* four)
{
    int64_t sum = (uint8_t)c + t + l + i + (int64_t)f + (int64_t)d;
    sum += s ? (int64_t)strlen(s) : 0;
    sum += (int64_t)wide_length(w);
    sum += p ? 1000 : 0;
    *one = (uint8_t)(*one + 1);
    *two = (int16_t)(*two + 1);
    *four = *four + 1;
    return sum;
}

/* Writes the text into the buffer of the given size, cut to fit; gives the bytes written. */
int32_t qv_write_text(char* buffer, int32_t size, const char* text)
{
    if (size <= 0)
        return 0;
    size_t n = strlen(text);
    if (n > (size_t)size - 1)
        n = (size_t)size - 1;
    memcpy(buffer, text, n);
    buffer[n] = 0;
    return (int32_t)n;
}

int32_t qv_bool(int32_t value) { return value != 0; }

/* Follows a record's address held in another record (a string member given a Struct). */
int32_t qv_nested_x(struct qv_record* const* holder) { return (*holder)->x; }

/* Found when a script registers "qv_name". */
const char* qv_nameA(void) { return "ansi"; }
