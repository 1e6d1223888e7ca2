// TLatLngValue: one latitude or longitude, held as the four bytes of a 32-bit float.
//
// Contract: a plain value, converted to and from a 32-bit float without change; callable from
// any thread. Field serialization stores it as a Single parameter.
#pragma once

struct TLatLngValue {
    float Value = 0;

    TLatLngValue() = default;
    TLatLngValue(float value) : Value(value) {}
    operator float() const { return Value; }
    float AsSingle() const { return Value; }
    friend bool operator!=(const TLatLngValue& a, float b) { return a.Value != b; }
};

struct TLatLngValues {
    TLatLngValue Lat;
    TLatLngValue Lng;
};

struct TLatLngBoundsValues {
    TLatLngValues NW;
    TLatLngValues SE;
};
