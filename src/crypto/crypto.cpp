// Cryptographic building blocks of backups and sign-in.
