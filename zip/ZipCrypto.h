// Traditional PKWARE encryption (the keys of APPNOTE's "Traditional PKWARE Decryption").
#pragma once

#include <cstddef>
#include <cstdint>

class CZipCryptoKeys {
public:
    void Init(const char* password, size_t length);
    uint8_t Decrypt(uint8_t c) {
        uint8_t plain = uint8_t(c ^ StreamByte());
        Update(plain);
        return plain;
    }
    uint8_t Encrypt(uint8_t plain) {
        uint8_t c = uint8_t(plain ^ StreamByte());
        Update(plain);
        return c;
    }
    void Decrypt(uint8_t* buf, size_t n) {
        for (size_t i = 0; i < n; ++i) buf[i] = Decrypt(buf[i]);
    }

private:
    uint8_t StreamByte() const {
        uint32_t temp = (m_nKey2 | 2) & 0xffff;
        return uint8_t((temp * (temp ^ 1)) >> 8);
    }
    void Update(uint8_t c);

    uint32_t m_nKey0 = 0, m_nKey1 = 0, m_nKey2 = 0;
};

// The 12-byte encryption header's check byte: the CRC-32's high byte, or with a data
// descriptor (general-purpose bit 3) the MS-DOS time's high byte.
inline uint8_t ZipCheckByte(uint16_t flags, uint32_t crc, uint16_t dosTime) {
    return (flags & 0x0008) ? uint8_t(dosTime >> 8) : uint8_t(crc >> 24);
}
