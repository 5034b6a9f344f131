#pragma once

// A leaf property class that only gives a name to its family base: «padding-top»
// resolves through CSSProperty_padding_top to the family that holds the value.
#define PF_CSS_PROPERTY_LEAF(Leaf, Base)                                                                              \
    class Leaf : public Base                                                                                          \
    {                                                                                                                 \
    public:                                                                                                           \
        static constexpr const char *kClassName = #Leaf;                                                              \
        using Base::Base;                                                                                             \
    };
