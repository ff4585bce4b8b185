#!/usr/bin/env bash
# Makes sealed_blob_vector.txt with tools independent of our code: Python's hashlib (PBKDF2-HMAC-SHA-512)
# and hmac (HMAC-SHA-512) and `openssl enc -aes-256-ctr` for the counter mode.
# Run from this folder: ./make_sealed_blob_vector.sh > sealed_blob_vector.txt
set -euo pipefail
key_hex=000102030405060708090a0b0c0d0e0f
salt_hex=a1b2c3d4e5f60718293a
plaintext="rendezvous try 208: a member datagram sealed by independent tools"
plain_hex=$(printf '%s' "$plaintext" | od -An -v -tx1 | tr -d ' \n')

material=$(python3 -c "
import hashlib, sys
key = bytes.fromhex('$key_hex')
salt = bytes.fromhex('$salt_hex')
print(hashlib.pbkdf2_hmac('sha512', key.hex().upper().encode(), salt, 3, 80).hex())")
aes_key=${material:0:64}
mac_key=${material:64:64}
counter=${material:128:32}

cipher_hex=$(printf '%s' "$plaintext" | openssl enc -aes-256-ctr -K "$aes_key" -iv "$counter" -nosalt |
    od -An -v -tx1 | tr -d ' \n')
tag_hex=$(python3 -c "
import hmac, hashlib
print(hmac.new(bytes.fromhex('$mac_key'), bytes.fromhex('$cipher_hex'), hashlib.sha512).hexdigest()[:40])")

echo "# Sealed-blob vector: made by make_sealed_blob_vector.sh (Python hashlib/hmac, openssl enc -aes-256-ctr)."
echo "key=$key_hex"
echo "plaintext=$plain_hex"
echo "blob=efc22401${salt_hex}${tag_hex}${cipher_hex}"
