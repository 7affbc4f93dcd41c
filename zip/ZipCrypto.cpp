/*
 * Keeps the three cipher keys in step with the plain text, starting from the password bytes.
 */
#include "zip/ZipCrypto.h"

#include <zlib.h>

void CZipCryptoKeys::Init(const char* password, size_t length) {
    m_nKey0 = 0x12345678;
    m_nKey1 = 0x23456789;
    m_nKey2 = 0x34567890;
    for (size_t i = 0; i < length; ++i) Update(uint8_t(password[i]));
}

void CZipCryptoKeys::Update(uint8_t c) {
    static const z_crc_t* table = get_crc_table();
    // One bare CRC-32 table step, without the inversions that zlib's crc32() adds.
    m_nKey0 = table[(m_nKey0 ^ c) & 0xff] ^ (m_nKey0 >> 8);
    m_nKey1 = (m_nKey1 + (m_nKey0 & 0xff)) * 134775813u + 1;
    m_nKey2 = table[(m_nKey2 ^ (m_nKey1 >> 24)) & 0xff] ^ (m_nKey2 >> 8);
}
