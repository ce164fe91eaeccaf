-- Demo data for trying the office program: zones, card types with prices,
-- two clerks and a handful of holders with cards and cash documents.
-- Log in as "vedouci" / "vedouci" (supervisor) or "referent" / "referent" (clerk).

INSERT INTO streets (ID, streetName, STR_CardLabel) VALUES
  (1, 'Husova', NULL),
  (2, 'Palackého', NULL),
  (3, 'Nádražní', NULL),
  (4, 'Komenského', NULL),
  (5, 'Náměstí Míru', NULL),
  (80, 'STARÉ MĚSTO', 'Zóna A - Staré Město'),
  (81, 'NOVÉ MĚSTO', 'Zóna B - Nové Město'),
  (82, 'MEROV KOMPLET', 'Zóna C - Merov komplet'),
  (83, 'DRAVNICE', 'Parkovací dům Dravnice'),
  (84, 'Radiriv Avurira', 'Radiriv Avurira');

INSERT INTO card_type (ID, cardType, shortTypeName, basic_card_type, issueCardForStreet, cardCount) VALUES
  (1, 'Rezident - Staré Město', 'R', 1, 80, 1),
  (2, 'Abonent - Staré Město', 'A', 2, 80, 0),
  (3, 'Předplatitel - Staré Město', 'P', 3, 80, 0),
  (4, 'Rezident - Nové Město', 'R', 1, 81, 1),
  (5, 'Abonent - Nové Město', 'A', 2, 81, 0),
  (6, 'Předplatitel - Nové Město', 'P', 3, 81, 0),
  (7, 'Rezident - Merov komplet', 'R', 1, 82, 1),
  (8, 'Abonent - Merov komplet', 'A', 2, 82, 0),
  (9, 'Předplatitel - Merov komplet', 'P', 3, 82, 0),
  (10, 'Box - Dravnice', 'T', 4, 83, 0),
  (11, 'Radiriv Avurira', 'C', 5, 84, 0);

-- Yearly, monthly and weekly prices per holder letter; the tax base and VAT are
-- split from the price below.
INSERT INTO basic_period (IDCardType, basicPeriod, monthsCount, CENA, DAN)
SELECT t.ID, p.name, p.months,
       CASE t.shortTypeName
         WHEN 'R' THEN p.r WHEN 'A' THEN p.a WHEN 'P' THEN p.p WHEN 'T' THEN p.t ELSE p.c END,
       21
FROM card_type t
JOIN (SELECT 'roční' AS name, 12 AS months, 1200 AS r, 6000 AS a, 3600 AS p, 12000 AS t, 2400 AS c
      UNION ALL SELECT 'měsíční', 1, 150, 600, 400, 1100, 250
      UNION ALL SELECT 'týdenní', 0, 50, 200, 120, 300, 80) p
ORDER BY t.ID, p.months DESC;
UPDATE basic_period SET ZAKLAD = ROUND(CENA / 1.21, 2);
UPDATE basic_period SET DPH = CENA - ZAKLAD;

INSERT INTO user (ID, USER, PASS, ZKRATKA, JMENO, SUPERVISOR, DATUM) VALUES
  (1, 'vedouci', 'vedouci', 'VD', 'Jana Vedoucí', 1, '2026-01-05 08:00:00'),
  (2, 'referent', 'referent', 'RF', 'Petr Referent', 0, '2026-01-05 08:00:00');

INSERT INTO owners (ID_owner, OWN_ownerTypeName, OWN_ownerType, OWN_name, OWN_identOrICO, OWN_DIC,
                    OWN_streetCP, OWN_PSC, OWN_city, OWN_ownersEmail, OWN_ownersPhone, OWN_dateAdd, OWN_note_owner) VALUES
  (1, 'Rezident', 1, 'Novák Jan', '750312/1234', NULL, 'Husova 12', '39001', 'Merov', 'jan.novak@example.cz', '602111222',
      '2026-02-02 09:15:00', CONCAT('[02.02.2026 09:15:00, RF]', CHAR(13), 'založení držitele')),
  (2, 'Rezident', 1, 'Dvořáková Marie', '815523/4321', NULL, 'Palackého 3', '39001', 'Merov', NULL, '731222333',
      '2026-03-10 10:01:12', CONCAT('[10.03.2026 10:01:12, RF]', CHAR(13), 'založení držitele')),
  (3, 'Abonent', 2, 'O''Brien Patrick', '680101/0001', NULL, 'Nádražní 44', '39002', 'Merov', 'obrien@example.cz', NULL,
      '2026-04-21 13:30:00', CONCAT('[21.04.2026 13:30:00, VD]', CHAR(13), 'založení držitele')),
  (4, 'Předplatitel', 3, 'Stavby Merov s.r.o.', '12345678', 'CZ12345678', 'Komenského 7', '39003', 'Merov', 'kancelar@stavby-merov.cz', '381000111',
      '2026-05-04 08:45:00', CONCAT('[04.05.2026 08:45:00, RF]', CHAR(13), 'založení držitele')),
  (5, 'Dravnice', 4, 'Černý Tomáš', '900909/9999', NULL, 'Náměstí Míru 1', '39001', 'Merov', NULL, '777000999',
      '2026-06-15 11:20:00', CONCAT('[15.06.2026 11:20:00, RF]', CHAR(13), 'založení držitele')),
  (6, 'Radiriv Avurira', 5, 'Šťastná Eva', '955505/5555', NULL, 'Husova 8', '39001', 'Merov', 'eva.stastna@example.cz', NULL,
      '2026-09-01 14:05:00', CONCAT('[01.09.2026 14:05:00, VD]', CHAR(13), 'založení držitele'));

INSERT INTO cards (ID, CAR_cardNumber, CAR_owner_id, CAR_cardType, CAR_serialNumber, CAR_parkStreet, CAR_streetName,
                   CAR_Basic_Period, CAR_InfoTextSPZ, CAR_Area_ID, CAR_validFrom, CAR_validTo, CAR_DateIssue,
                   CAR_cardStatus, POCETM, CENAKS, CELKEM, ZAKLAD, DPH, DAN, TYP_PLATBY,
                   CAR_contractNumber, CAR_date_contract, CAR_Note) VALUES
  (1, 10001, 1, 1, 'R', 80, 'Zóna A - Staré Město', 1, '3C4 1234', '', '2026-02-02 09:20:00', '2027-02-01 00:00:00',
      '2026-02-02 09:20:00', 1, 1, 1200, 1200, 991.74, 208.26, 21, 'H', '1260202001', '2026-02-02 09:20:31',
      CONCAT('založení   [02.02.2026 09:20:31, RF]', CHAR(13), ' období "roční" 1x 02.02.2026 - 01.02.2027',
             CHAR(13), ' zaplaceno Hotově 02.02.2026 09:20:31  1200 Kč, doklad 1260202001')),
  (2, 10002, 2, 1, 'R', 80, 'Zóna A - Staré Město', 2, '5C2 9876', '', '2026-03-10 10:05:00', '2026-06-07 00:00:00',
      '2026-03-10 10:05:00', 1, 3, 150, 450, 371.90, 78.10, 21, 'K', '1260310001', '2026-03-10 10:05:40',
      CONCAT('založení   [10.03.2026 10:05:40, RF]', CHAR(13), ' období "měsíční" 3x 10.03.2026 - 07.06.2026',
             CHAR(13), ' zaplaceno Kartou 10.03.2026 10:05:40  450 Kč, doklad 1260310001')),
  (3, 20001, 3, 5, 'A', 81, 'Zóna B - Nové Město', 13, '1AB 0001', '', '2026-04-21 13:35:00', '2027-04-20 00:00:00',
      '2026-04-21 13:35:00', 1, 1, 6000, 6000, 4958.68, 1041.32, 21, 'H', '1260421001', '2026-04-21 13:36:02',
      CONCAT('založení   [21.04.2026 13:36:02, VD]', CHAR(13), ' období "roční" 1x 21.04.2026 - 20.04.2027',
             CHAR(13), ' zaplaceno Hotově 21.04.2026 13:36:02  6000 Kč, doklad 1260421001')),
  (4, 30001, 4, 9, 'P', 82, 'Zóna C - Merov komplet', 25, '2AC 4455', '', '2026-05-04 08:50:00', '2027-05-03 00:00:00',
      '2026-05-04 08:50:00', 1, 1, 3600, 3600, 2975.21, 624.79, 21, 'P', 'FV2026-118', NULL,
      CONCAT('založení   [04.05.2026 08:50:00, RF]', CHAR(13), ' období "roční" 1x 04.05.2026 - 03.05.2027',
             CHAR(13), ' placeno Převodem ')),
  (5, 40001, 5, 10, 'T', 83, 'Parkovací dům Dravnice', 28, '7T7 7777', '12', '2026-06-15 11:25:00', '2027-06-14 00:00:00',
      '2026-06-15 11:25:00', 1, 1, 12000, 12242, 10117.36, 2124.64, 21, 'H', '1260615001', '2026-06-15 11:26:10',
      CONCAT('založení   [15.06.2026 11:26:10, RF]', CHAR(13), ' období "roční" 1x 15.06.2026 - 14.06.2027',
             CHAR(13), ' zaplaceno Hotově 15.06.2026 11:26:10  12242 Kč, doklad 1260615001')),
  (6, 50001, 6, 11, 'C', 84, 'Radiriv Avurira', 32, '9E9 5050', '', '2026-09-01 14:10:00', '2026-10-01 00:00:00',
      '2026-09-01 14:10:00', 4, 1, 250, 250, 206.61, 43.39, 21, 'H', '1260901001', '2026-09-01 14:10:55',
      CONCAT('založení   [01.09.2026 14:10:55, VD]', CHAR(13), ' období "měsíční" 1x 01.09.2026 - 01.10.2026',
             CHAR(13), ' zaplaceno Hotově 01.09.2026 14:10:55  250 Kč, doklad 1260901001',
             CHAR(13), CHAR(13), 'zrušení karty, od 20.09.2026  [20.09.2026 09:00:00, VD]',
             CHAR(13), ' vráceno hotově 20.09.2026 09:00:12  -91,67 Kč, doklad 1260920001',
             CHAR(13), 'karta byla vrácena [20.09.2026 09:00:12, VD]'));

UPDATE cards SET CAR_contract_D_Number = '1260920001', CAR_date_D_contract = '2026-09-20 09:00:12' WHERE ID = 6;

INSERT INTO platby (CISLODOKLA, POHYB, DATUM, CAR_owner_id, CAR_cardNumber, TYP_PLATBY, CENA, ZAKLAD, DPH, DAN, POZNAMKA) VALUES
  ('1260202001', 'P', '2026-02-02 09:20:31', 1, 10001, 'H', 1200, 991.74, 208.26, 21,
      CONCAT('úhrada poplatku za kartu 10001', CHAR(13), 'na období 02.02.2026 - 01.02.2027')),
  ('1260310001', 'P', '2026-03-10 10:05:40', 2, 10002, 'K', 450, 371.90, 78.10, 21,
      CONCAT('úhrada poplatku za kartu 10002', CHAR(13), 'na období 10.03.2026 - 07.06.2026')),
  ('1260421001', 'P', '2026-04-21 13:36:02', 3, 20001, 'H', 6000, 4958.68, 1041.32, 21,
      CONCAT('úhrada poplatku za kartu 20001', CHAR(13), 'na období 21.04.2026 - 20.04.2027')),
  ('1260615001', 'P', '2026-06-15 11:26:10', 5, 40001, 'H', 12242, 10117.36, 2124.64, 21,
      CONCAT('úhrada poplatku za BOX č. 12', CHAR(13), ' v PD Dravnice', CHAR(13), 'na období 15.06.2026 - 14.06.2027',
             CHAR(13), 'parkovné 1 x 12000,-', CHAR(13), 'záloha PK  242,-')),
  ('1260901001', 'P', '2026-09-01 14:10:55', 6, 50001, 'H', 250, 206.61, 43.39, 21,
      CONCAT('záloha za parkovací kartu', CHAR(13), 'pro Radiriv Avurira')),
  ('1260920001', 'D', '2026-09-20 09:00:12', 6, 50001, NULL, -91.67, -75.76, -15.91, 21,
      'vrácení zálohy za kartu 50001');

-- Today at the counter, for the day closing: documents booked by both clerks at
-- their workstations, a refund, and a card about to run out for each zone list.
INSERT INTO cards (ID, CAR_cardNumber, CAR_owner_id, CAR_cardType, CAR_serialNumber, CAR_parkStreet, CAR_streetName,
                   CAR_Basic_Period, CAR_InfoTextSPZ, CAR_Area_ID, CAR_validFrom, CAR_validTo, CAR_DateIssue,
                   CAR_cardStatus, POCETM, CENAKS, CELKEM, ZAKLAD, DPH, DAN, TYP_PLATBY, CAR_Note) VALUES
  (7, 10003, 2, 1, 'R', 80, 'Zóna A - Staré Město', 1, '4A1 2020', '', CURDATE() - INTERVAL 353 DAY,
      CURDATE() + INTERVAL 12 DAY, CURDATE() - INTERVAL 353 DAY, 1, 1, 1200, 1200, 991.74, 208.26, 21, 'H', ''),
  (8, 20002, 3, 5, 'A', 81, 'Zóna B - Nové Město', 13, '2B2 3030', '', CURDATE() - INTERVAL 340 DAY,
      CURDATE() + INTERVAL 25 DAY, CURDATE() - INTERVAL 340 DAY, 1, 1, 6000, 6000, 4958.68, 1041.32, 21, 'K', '');

INSERT INTO platby (CISLODOKLA, POHYB, DATUM, CAR_owner_id, CAR_cardNumber, TYP_PLATBY, CENA, ZAKLAD, DPH, DAN,
                    POZNAMKA, ZKRATKA, PRACOVISTE) VALUES
  (CONCAT('1', DATE_FORMAT(CURDATE(), '%y%m%d'), '001'), 'P', CURDATE() + INTERVAL '08:05:12' HOUR_SECOND, 1, 10001,
      'H', 50, 41.32, 8.68, 21, CONCAT('poplatek za změnu RZ', CHAR(13), 'parkovací karta  10001'), 'RF', 'PREPAZKA-1'),
  (CONCAT('1', DATE_FORMAT(CURDATE(), '%y%m%d'), '002'), 'P', CURDATE() + INTERVAL '09:41:30' HOUR_SECOND, 2, 10002,
      'K', 1200, 991.74, 208.26, 21, CONCAT('úhrada poplatku za kartu 10002', CHAR(13), 'na období'), 'RF', 'PREPAZKA-1'),
  (CONCAT('1', DATE_FORMAT(CURDATE(), '%y%m%d'), '003'), 'P', CURDATE() + INTERVAL '10:15:00' HOUR_SECOND, 3, 20001,
      'H', 6000, 4958.68, 1041.32, 21, CONCAT('úhrada poplatku za kartu 20001', CHAR(13), 'na období'), 'VD', 'PREPAZKA-2'),
  (CONCAT('1', DATE_FORMAT(CURDATE(), '%y%m%d'), '004'), 'D', CURDATE() + INTERVAL '11:02:45' HOUR_SECOND, 1, 10001,
      NULL, -300, -247.93, -52.07, 21, CONCAT('vrácení poplatku za kartu 10001', CHAR(13), 'na období'), 'VD', 'PREPAZKA-2'),
  (CONCAT('1', DATE_FORMAT(CURDATE(), '%y%m%d'), '005'), 'P', CURDATE() + INTERVAL '13:30:08' HOUR_SECOND, 5, 40001,
      'H', 50, 41.32, 8.68, 21, CONCAT('poplatek za kopii PK', CHAR(13), 'parkovací karta  40001'), 'RF', 'PREPAZKA-1');
