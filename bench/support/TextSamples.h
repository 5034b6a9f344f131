#pragma once

// Made-up prose for the text-analysis benchmarks: words drawn from a fixed
// vocabulary with a skewed (Zipf-like) frequency, as in real page texts,
// with some punctuation. Seeded, so every run measures the same text.

#include <QString>
#include <QStringList>

#include <cmath>
#include <random>

namespace benchtext {

inline QStringList vocabulary(int size, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::geometric_distribution<int> extra(0.3);
    QStringList words;
    for (int i = 0; i < size; ++i) {
        const int length = 2 + std::min(extra(random), 12);
        QString word;
        for (int c = 0; c < length; ++c)
            word += QChar(letter(random));
        words << word;
    }
    return words;
}

// `count` words from the vocabulary; every `punctuateEvery`-th word gets a
// comma or full stop.
inline QString prose(const QStringList &words, qsizetype count, unsigned seed, int punctuateEvery = 12)
{
    std::mt19937 random(seed);
    std::vector<double> weights;
    for (qsizetype i = 0; i < words.size(); ++i)
        weights.push_back(1.0 / double(i + 1));
    std::discrete_distribution<qsizetype> pick(weights.begin(), weights.end());
    QString text;
    for (qsizetype i = 0; i < count; ++i) {
        if (i)
            text += u' ';
        QString word = words[pick(random)];
        if (i % 17 == 0)
            word[0] = word[0].toUpper();
        text += word;
        if (punctuateEvery && i % punctuateEvery == punctuateEvery - 1)
            text += (i % 2) ? u',' : u'.';
    }
    return text;
}

} // namespace benchtext
